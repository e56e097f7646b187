// The extension's service worker: opens the playground from the toolbar and
// relays each playground page's messages to its own tarn-host process.
// Every page port gets one native port; when either side goes away the
// other is closed, and the page learns why the host went away.
const HOST_NAME = "com.tarn.scene_host";

chrome.action.onClicked.addListener(() => {
  chrome.tabs.create({ url: chrome.runtime.getURL("playground.html") });
});

chrome.runtime.onConnect.addListener((page) => {
  if (page.name !== "tarn-playground") return;
  let native;
  try {
    native = chrome.runtime.connectNative(HOST_NAME);
  } catch (error) {
    page.postMessage({ type: "link.closed", reason: String(error && error.message || error) });
    page.disconnect();
    return;
  }
  native.onMessage.addListener((message) => page.postMessage(message));
  native.onDisconnect.addListener(() => {
    const reason = chrome.runtime.lastError ? chrome.runtime.lastError.message : "the host ended";
    try {
      page.postMessage({ type: "link.closed", reason });
      page.disconnect();
    } catch (_) {
      // the page is already gone
    }
  });
  page.onMessage.addListener((message) => native.postMessage(message));
  page.onDisconnect.addListener(() => native.disconnect());
});
