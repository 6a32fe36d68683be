// An OpenAI-compatible chat-completions server on 127.0.0.1 over a local GGUF model, for the AI client's tests.
// node server.mjs MODEL.gguf PORT_FILE: loads the model on the CPU (no build, no download), listens on a free
// port and writes it to PORT_FILE once it answers. POST .../chat/completions, whole or streamed (server-sent
// events: a role delta, the pieces, a last chunk with finish_reason and usage, then [DONE]). One request and one
// thread at a time; a client that goes away stops its generation. Usage is counted in the model's tokens: the
// prompt as the chat template renders it, the answer as generated.
import http from "node:http";
import fs from "node:fs";
import path from "node:path";
import { getLlama, LlamaChat } from "node-llama-cpp";

const [modelPath, portFile] = process.argv.slice(2);
if (!modelPath || !portFile) {
  console.error("usage: node server.mjs MODEL.gguf PORT_FILE");
  process.exit(2);
}

const llama = await getLlama({ gpu: false, build: "never", skipDownload: true, maxThreads: 1, logLevel: "error" });
const model = await llama.loadModel({ modelPath, gpuLayers: 0 });
const context = await model.createContext({ contextSize: 2048, threads: 1 });
const chat = new LlamaChat({ contextSequence: context.getSequence() });
const modelId = path.basename(modelPath, ".gguf");

const textOf = (content) =>
  typeof content === "string" ? content
    : Array.isArray(content) ? content.filter((p) => p && p.type === "text").map((p) => String(p.text ?? "")).join("\n")
    : "";

function historyOf(messages) {
  const history = messages.map((m) =>
    m.role === "assistant" ? { type: "model", response: [textOf(m.content)] }
      : { type: m.role === "system" ? "system" : "user", text: textOf(m.content) });
  history.push({ type: "model", response: [] });
  return history;
}

const finishReason = (stop) => (stop === "maxTokens" ? "length" : "stop");

let queue = Promise.resolve();
const oneAtATime = (job) => (queue = queue.then(job, job));

async function complete(request, res) {
  const history = historyOf(request.messages);
  const promptTokens = chat.chatWrapper.generateContextState({ chatHistory: history })
    .contextText.tokenize(model.tokenizer).length;
  const id = "chatcmpl-" + Date.now().toString(36);
  const created = Math.floor(Date.now() / 1000);
  const abort = new AbortController();
  res.on("close", () => { if (!res.writableFinished) abort.abort(); });
  const stream = request.stream === true;
  const chunk = (choice, extra = {}) =>
    res.write("data: " + JSON.stringify({ id, object: "chat.completion.chunk", created, model: modelId,
      choices: choice ? [choice] : [], ...extra }) + "\n\n");
  if (stream) {
    res.writeHead(200, { "Content-Type": "text/event-stream", "Cache-Control": "no-cache", Connection: "close" });
    chunk({ index: 0, delta: { role: "assistant", content: "" }, finish_reason: null });
  }
  let completionTokens = 0;
  const answer = await chat.generateResponse(history, {
    maxTokens: Number(request.max_completion_tokens ?? request.max_tokens ?? 256),
    temperature: Number(request.temperature ?? 0),
    signal: abort.signal,
    stopOnAbortSignal: true,
    onToken: (tokens) => { completionTokens += tokens.length; },
    onTextChunk: (text) => { if (stream && text && !abort.signal.aborted) chunk({ index: 0, delta: { content: text }, finish_reason: null }); },
  });
  if (abort.signal.aborted) return;
  const usage = { prompt_tokens: promptTokens, completion_tokens: completionTokens,
    total_tokens: promptTokens + completionTokens };
  const finish_reason = finishReason(answer.metadata.stopReason);
  if (stream) {
    chunk({ index: 0, delta: {}, finish_reason }, { usage });
    res.end("data: [DONE]\n\n");
    return;
  }
  res.writeHead(200, { "Content-Type": "application/json", Connection: "close" });
  res.end(JSON.stringify({ id, object: "chat.completion", created, model: modelId,
    choices: [{ index: 0, message: { role: "assistant", content: answer.response }, finish_reason }], usage }));
}

const fail = (res, status, message) => {
  res.writeHead(status, { "Content-Type": "application/json", Connection: "close" });
  res.end(JSON.stringify({ error: { message, type: "invalid_request_error" } }));
};

const server = http.createServer((req, res) => {
  const route = new URL(req.url, "http://127.0.0.1").pathname;
  if (req.method !== "POST" || !route.endsWith("/chat/completions")) return fail(res, 404, "Not found: " + route);
  const parts = [];
  req.on("data", (part) => parts.push(part));
  req.on("end", () => {
    let request;
    try { request = JSON.parse(Buffer.concat(parts).toString("utf8")); } catch { return fail(res, 400, "The body is no JSON"); }
    if (!Array.isArray(request.messages) || request.messages.length === 0) return fail(res, 400, "messages is required");
    oneAtATime(() => complete(request, res).catch((error) => {
      if (!res.headersSent) fail(res, 500, String(error?.message ?? error)); else res.destroy();
    }));
  });
});

server.listen(0, "127.0.0.1", () => {
  const temporary = portFile + ".part";
  fs.writeFileSync(temporary, String(server.address().port));
  fs.renameSync(temporary, portFile);
});

process.on("SIGTERM", () => process.exit(0));
process.on("SIGINT", () => process.exit(0));
