#!/usr/bin/env python3
"""A scripted HTTPS server on 127.0.0.1 for the cloud evaluation tests.

Usage: cloud_server.py OPENSSL FOLDER

Makes a self-signed certificate for 127.0.0.1 in FOLDER (cert.pem, key.pem)
and an unrelated one that trusts nothing of ours (other.pem), listens on a free port and prints "ready PORT". Then it reads one JSON
command a line from standard input and answers each with one line:

  {"queue": [reply, ...]}   replies for the next requests, in order -> "ok"
  {"default": reply}        the reply once the queue is empty      -> "ok"
  {"report": true}          -> {"requests": [...], "connections": N, "maxInFlight": N}

A reply: {"status": 200, "headers": {"Retry-After": "30"}, "body": "...",
"bodyBytes": N (a body of N "x" instead), "delay": seconds before answering,
"stallAfter": bytes sent before the body stalls, "stallSeconds": length of
the stall, "dripSeconds": the body sent one byte at a time, this long apart}. End of input ends the server.
"""
import http.server
import json
import socketserver
import ssl
import subprocess
import sys
import threading
import time

lock = threading.Lock()
queue = []
default_reply = {"status": 503, "body": "no reply scripted"}
requests = []
connections = 0
in_flight = 0
max_in_flight = 0


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    disable_nagle_algorithm = True  # headers and body leave at once

    def setup(self):
        global connections
        super().setup()
        with lock:
            connections += 1
            self.connection_number = connections

    def log_message(self, *args):
        pass

    def do_GET(self):
        global in_flight, max_in_flight
        with lock:
            requests.append({
                "path": self.path,
                "userAgent": self.headers.get("User-Agent", ""),
                "accept": self.headers.get("Accept", ""),
                "connection": self.connection_number,
            })
            reply = queue.pop(0) if queue else default_reply
            in_flight += 1
            max_in_flight = max(max_in_flight, in_flight)
        try:
            self.answer(reply)
        finally:
            with lock:
                in_flight -= 1

    def answer(self, reply):
        time.sleep(reply.get("delay", 0))
        if "bodyBytes" in reply:
            body = b"x" * reply["bodyBytes"]
        else:
            body = reply.get("body", "").encode()
        self.send_response(reply.get("status", 200))
        for name, value in reply.get("headers", {}).items():
            self.send_header(name, value)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        stall_after = reply.get("stallAfter")
        try:
            if stall_after is not None:
                self.wfile.write(body[:stall_after])
                self.wfile.flush()
                time.sleep(reply.get("stallSeconds", 5))
                body = body[stall_after:]
            if "dripSeconds" in reply:
                for i in range(len(body)):
                    self.wfile.write(body[i:i + 1])
                    self.wfile.flush()
                    time.sleep(reply["dripSeconds"])
                body = b""
            self.wfile.write(body)
            self.wfile.flush()
        except OSError:
            self.close_connection = True


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # refused handshakes and dropped clients are part of the tests


def main():
    openssl, folder = sys.argv[1], sys.argv[2]
    cert, key = folder + "/cert.pem", folder + "/key.pem"
    for cert_file, key_file in ((cert, key), (folder + "/other.pem", folder + "/other-key.pem")):
        subprocess.run([openssl, "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                        "-nodes", "-keyout", key_file, "-out", cert_file, "-days", "2", "-subj", "/CN=127.0.0.1",
                        "-addext", "subjectAltName=IP:127.0.0.1"],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server = Server(("127.0.0.1", 0), Handler)
    server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print("ready", server.server_address[1], flush=True)

    global default_reply
    for line in sys.stdin:
        command = json.loads(line)
        with lock:
            if "queue" in command:
                queue.extend(command["queue"])
                answer = "ok"
            elif "default" in command:
                default_reply = command["default"]
                answer = "ok"
            else:
                answer = json.dumps({"requests": requests, "connections": connections,
                                     "maxInFlight": max_in_flight})
        print(answer, flush=True)


if __name__ == "__main__":
    main()
