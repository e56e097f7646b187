// The page's line to tarn-host, through the extension's service worker. The
// handshake goes first; messages sent before it is answered wait for it.
const PROTOCOL_VERSION = 2;

export class HostLink {
  // `onMessage(message)` gets every host message after the handshake,
  // `onState(state, detail)` hears "connecting", "ready" and "closed".
  constructor(onMessage, onState) {
    this.onMessage = onMessage;
    this.onState = onState;
    this.port = null;
    this.ready = false;
    this.waiting = [];
    this.capabilities = null;
  }

  connect() {
    this.ready = false;
    this.onState("connecting");
    this.port = chrome.runtime.connect({ name: "tarn-playground" });
    this.port.onMessage.addListener((message) => this.receive(message));
    this.port.onDisconnect.addListener(() => this.close("the extension closed the connection"));
    this.port.postMessage({
      version: PROTOCOL_VERSION, type: "hello", messageId: "hello-" + Date.now(),
      clientVersion: "tarn-playground-0.1", protocolMin: PROTOCOL_VERSION, protocolMax: PROTOCOL_VERSION,
    });
  }

  receive(message) {
    if (message.type === "link.closed") {
      this.close(message.reason);
    } else if (message.type === "hello.ok") {
      this.ready = true;
      this.capabilities = message.capabilities;
      this.onState("ready", message.capabilities);
      for (const waiting of this.waiting.splice(0)) this.port.postMessage(waiting);
    } else {
      this.onMessage(message);
    }
  }

  close(reason) {
    if (!this.port) return;
    this.port = null;
    this.ready = false;
    this.waiting = [];
    this.onState("closed", reason);
  }

  send(message) {
    const envelope = { version: PROTOCOL_VERSION, ...message };
    if (!this.port) return false;
    if (this.ready) this.port.postMessage(envelope);
    else this.waiting.push(envelope);
    return true;
  }
}
