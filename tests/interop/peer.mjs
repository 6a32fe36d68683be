// A Matrix test peer whose encryption is an independent Olm/Megolm implementation (the WebAssembly crypto
// machine from npm). A test drives it over stdin/stdout, one JSON object per line:
//
//   in:  {"id": 1, "cmd": "login", "homeserver": "http://127.0.0.1:8008", "user": "@u:localhost", "password": "..."}
//   out: {"id": 1, "ok": true, ...}            or {"id": 1, "ok": false, "error": "..."}
//
// Commands:
//   login        homeserver, user, password      -> userId, deviceId, curve25519, ed25519; then syncs forever
//   join         roomId                          -> joins and starts tracking the room's members' devices
//   send         roomId, body                    -> eventId; shares the room key with every member device first
//   waitMessage  roomId, body, timeoutMs         -> the clear message once a sync has delivered and decrypted it
//   verifyAccept timeoutMs                       -> flowId, otherDevice: accepts the first verification request
//                                                   from another device of the peer's own user
//   verifySas    flowId, timeoutMs               -> emoji [{symbol, description}], decimals: accepts the other
//                                                   side's m.sas.v1 start and waits for the short string
//   verifyConfirm flowId, timeoutMs              -> done, deviceVerified: confirms the emoji match, waits for the
//                                                   end and reports whether the other device is now verified
//   quit                                         -> stops syncing and exits
//
// Diagnostics go to stderr. Nothing is stored on disk: the machine keeps its state in memory.
import * as readline from "node:readline";
import {
    DecryptionSettings,
    DeviceLists,
    EncryptionSettings,
    OlmMachine,
    RequestType,
    RoomId,
    TrustRequirement,
    UserId,
    DeviceId,
    initAsync,
} from "@matrix-org/matrix-sdk-crypto-wasm";

// stdout carries the answers only: whatever the crypto module logs goes to stderr.
console.log = console.info = console.debug = console.warn = (...parts) => console.error(...parts);
const log = (...parts) => console.error("[peer]", ...parts);

class MatrixError extends Error {}

// The peer's session with the homeserver and its crypto machine.
class Peer {
    constructor() {
        this.base = null;
        this.token = null;
        this.machine = null;
        this.since = null;
        this.stopped = false;
        this.txn = 0;
        this.messages = []; // clear m.room.message events seen in joined rooms' timelines
        this.undecrypted = []; // encrypted timeline events whose key has not arrived yet
        this.waiters = new Set();
        this.outgoing = Promise.resolve(); // serialises the machine's outgoing requests
    }

    async http(method, path, body) {
        const headers = { "Content-Type": "application/json" };
        if (this.token)
            headers.Authorization = `Bearer ${this.token}`;
        const response = await fetch(new URL(path, this.base), {
            method,
            headers,
            body: body === undefined ? undefined : typeof body === "string" ? body : JSON.stringify(body),
        });
        const text = await response.text();
        if (!response.ok)
            throw new MatrixError(`${method} ${path} -> ${response.status} ${text}`);
        return text;
    }

    async json(method, path, body) {
        return JSON.parse(await this.http(method, path, body));
    }

    nextTxn() {
        this.txn += 1;
        return `peer-${process.pid}-${Date.now()}-${this.txn}`;
    }

    async login({ homeserver, user, password }) {
        if (!homeserver || !user || !password)
            throw new Error("login needs homeserver, user and password");
        this.base = homeserver;
        const answer = await this.json("POST", "/_matrix/client/v3/login", {
            type: "m.login.password",
            identifier: { type: "m.id.user", user },
            password,
            initial_device_display_name: "interop peer",
        });
        this.token = answer.access_token;
        this.userId = answer.user_id;
        this.deviceId = answer.device_id;
        this.machine = await OlmMachine.initialize(new UserId(this.userId), new DeviceId(this.deviceId));
        await this.sendOutgoing(); // uploads the device keys and one-time keys
        await this.syncOnce(0);
        this.loop = this.syncLoop();
        const keys = this.machine.identityKeys;
        return {
            userId: this.userId,
            deviceId: this.deviceId,
            curve25519: keys.curve25519.toBase64(),
            ed25519: keys.ed25519.toBase64(),
        };
    }

    // Sends every request the machine has queued and reports each answer back to it.
    sendOutgoing() {
        const run = this.outgoing.then(() => this.drainOutgoing());
        this.outgoing = run.catch(() => {});
        return run;
    }

    async drainOutgoing() {
        for (;;) {
            const requests = await this.machine.outgoingRequests();
            if (requests.length === 0)
                return;
            for (const request of requests)
                await this.sendRequest(request);
        }
    }

    async sendRequest(request) {
        let answer;
        switch (request.type) {
        case RequestType.KeysUpload:
            answer = await this.http("POST", "/_matrix/client/v3/keys/upload", request.body);
            break;
        case RequestType.KeysQuery:
            answer = await this.http("POST", "/_matrix/client/v3/keys/query", request.body);
            break;
        case RequestType.KeysClaim:
            answer = await this.http("POST", "/_matrix/client/v3/keys/claim", request.body);
            break;
        case RequestType.ToDevice:
            answer = await this.http("PUT",
                `/_matrix/client/v3/sendToDevice/${encodeURIComponent(request.event_type)}/${encodeURIComponent(request.txn_id)}`,
                request.body);
            break;
        case RequestType.SignatureUpload:
            answer = await this.http("POST", "/_matrix/client/v3/keys/signatures/upload", request.body);
            break;
        case RequestType.RoomMessage:
            answer = await this.http("PUT",
                `/_matrix/client/v3/rooms/${encodeURIComponent(request.room_id)}/send/${encodeURIComponent(request.event_type)}/${encodeURIComponent(request.txn_id)}`,
                request.body);
            break;
        default:
            // Key backup is not used by the peer; answering keeps the machine from asking again.
            answer = "{}";
        }
        await this.machine.markRequestAsSent(request.id, request.type, answer);
    }

    async syncLoop() {
        while (!this.stopped) {
            try {
                await this.syncOnce(3000);
            } catch (error) {
                if (this.stopped)
                    return;
                log("sync failed:", error.message);
                await new Promise((resolve) => setTimeout(resolve, 500));
            }
        }
    }

    async syncOnce(timeout) {
        const query = new URLSearchParams({ timeout: String(timeout) });
        if (this.since)
            query.set("since", this.since);
        const sync = await this.json("GET", `/_matrix/client/v3/sync?${query}`);
        this.since = sync.next_batch;

        const changed = (sync.device_lists?.changed ?? []).map((u) => new UserId(u));
        const left = (sync.device_lists?.left ?? []).map((u) => new UserId(u));
        const counts = new Map(Object.entries(sync.device_one_time_keys_count ?? {}));
        const fallback = sync.device_unused_fallback_key_types;
        await this.machine.receiveSyncChanges(
            JSON.stringify(sync.to_device?.events ?? []),
            new DeviceLists(changed, left),
            counts,
            fallback ? new Set(fallback) : undefined);
        await this.sendOutgoing();

        for (const [roomId, room] of Object.entries(sync.rooms?.join ?? {})) {
            for (const event of room.timeline?.events ?? [])
                await this.takeTimelineEvent(roomId, event);
        }
        // Keys that arrived in this sync may open events that came earlier.
        const waiting = this.undecrypted;
        this.undecrypted = [];
        for (const { roomId, event } of waiting)
            await this.takeTimelineEvent(roomId, event);
    }

    async takeTimelineEvent(roomId, event) {
        if (event.type === "m.room.message") {
            this.record({ roomId, eventId: event.event_id, sender: event.sender, content: event.content,
                encrypted: false });
            return;
        }
        if (event.type !== "m.room.encrypted")
            return;
        try {
            const decrypted = await this.machine.decryptRoomEvent(JSON.stringify(event), new RoomId(roomId),
                new DecryptionSettings(TrustRequirement.Untrusted));
            const clear = JSON.parse(decrypted.event);
            if (clear.type !== "m.room.message")
                return;
            this.record({
                roomId,
                eventId: event.event_id,
                sender: decrypted.sender.toString(),
                senderDevice: decrypted.senderDevice?.toString() ?? null,
                senderCurve25519Key: decrypted.senderCurve25519Key,
                content: clear.content,
                encrypted: true,
            });
        } catch (error) {
            log(`cannot decrypt ${event.event_id} yet:`, error.message ?? String(error));
            if (this.undecrypted.length < 1000)
                this.undecrypted.push({ roomId, event });
        }
    }

    record(message) {
        if (this.messages.some((m) => m.eventId === message.eventId))
            return;
        this.messages.push(message);
        for (const waiter of this.waiters)
            waiter();
    }

    async join({ roomId }) {
        await this.json("POST", `/_matrix/client/v3/join/${encodeURIComponent(roomId)}`, {});
        await this.track(roomId);
        return { roomId };
    }

    async members(roomId) {
        const answer = await this.json("GET", `/_matrix/client/v3/rooms/${encodeURIComponent(roomId)}/joined_members`);
        return Object.keys(answer.joined ?? {});
    }

    // Makes the machine follow the device lists of the room's members and fetches them now.
    async track(roomId) {
        const members = await this.members(roomId);
        await this.machine.updateTrackedUsers(members.map((u) => new UserId(u)));
        await this.sendOutgoing();
        return members;
    }

    async send({ roomId, body }) {
        if (!roomId || typeof body !== "string")
            throw new Error("send needs roomId and body");
        const members = await this.track(roomId);
        const claim = await this.machine.getMissingSessions(members.map((u) => new UserId(u)));
        if (claim)
            await this.sendRequest(claim);
        const shares = await this.machine.shareRoomKey(new RoomId(roomId), members.map((u) => new UserId(u)),
            new EncryptionSettings());
        for (const share of shares)
            await this.sendRequest(share);
        const content = await this.machine.encryptRoomEvent(new RoomId(roomId), "m.room.message",
            JSON.stringify({ msgtype: "m.text", body }));
        const answer = await this.json("PUT",
            `/_matrix/client/v3/rooms/${encodeURIComponent(roomId)}/send/m.room.encrypted/${this.nextTxn()}`,
            content);
        return { eventId: answer.event_id };
    }

    waitMessage({ roomId, body, timeoutMs }) {
        const find = () => this.messages.find((m) => m.roomId === roomId && m.content?.body === body);
        return new Promise((resolve, reject) => {
            const done = () => {
                const found = find();
                if (!found)
                    return;
                clearTimeout(timer);
                this.waiters.delete(done);
                resolve(found);
            };
            const timer = setTimeout(() => {
                this.waiters.delete(done);
                reject(new Error(`no message "${body}" in ${roomId} within ${timeoutMs ?? 30000} ms`));
            }, timeoutMs ?? 30000);
            this.waiters.add(done);
            done();
        });
    }

    // Resolves with check()'s first truthy value, trying after each short pause; rejects after timeoutMs.
    async until(what, check, timeoutMs = 30000) {
        const deadline = Date.now() + timeoutMs;
        for (;;) {
            const value = await check();
            if (value)
                return value;
            if (Date.now() > deadline)
                throw new Error(`timed out waiting for ${what}`);
            await new Promise((resolve) => setTimeout(resolve, 100));
        }
    }

    verificationRequest(flowId) {
        const request = this.machine.getVerificationRequest(new UserId(this.userId), flowId);
        if (!request)
            throw new Error(`no verification ${flowId}`);
        return request;
    }

    // Sends what a verification object handed back (a to-device message), if anything.
    async sendVerification(request) {
        if (request)
            await this.sendRequest(request);
    }

    async verifyAccept({ timeoutMs }) {
        const request = await this.until("a verification request", () =>
            this.machine.getVerificationRequests(new UserId(this.userId))
                .find((r) => !r.weStarted() && !r.isCancelled() && !r.isDone()), timeoutMs);
        await this.sendVerification(request.accept());
        return { flowId: request.flowId, otherDevice: request.otherDeviceId?.toString() ?? null };
    }

    async verifySas({ flowId, timeoutMs }) {
        const sas = await this.until("the other side's start", () => {
            const request = this.verificationRequest(flowId);
            if (request.isCancelled())
                throw new Error(`verification cancelled: ${request.cancelInfo?.reason}`);
            const verification = request.getVerification();
            return verification && typeof verification.emoji === "function" ? verification : null;
        }, timeoutMs);
        if (!sas.weStarted() && !sas.hasBeenAccepted())
            await this.sendVerification(sas.accept());
        await this.until("the short authentication string", () => {
            if (sas.isCancelled())
                throw new Error(`verification cancelled: ${sas.cancelInfo()?.reason}`);
            return sas.canBePresented();
        }, timeoutMs);
        return {
            emoji: sas.emoji().map((e) => ({ symbol: e.symbol, description: e.description })),
            decimals: Array.from(sas.decimals()),
        };
    }

    async verifyConfirm({ flowId, timeoutMs }) {
        const sas = this.verificationRequest(flowId).getVerification();
        for (const request of await sas.confirm())
            await this.sendVerification(request);
        await this.until("the end of the verification", () => {
            if (sas.isCancelled())
                throw new Error(`verification cancelled: ${sas.cancelInfo()?.reason}`);
            return sas.isDone();
        }, timeoutMs);
        const device = await this.machine.getDevice(new UserId(this.userId), sas.otherDeviceId);
        return { done: true, deviceVerified: Boolean(device?.isVerified()) };
    }

    async quit() {
        this.stopped = true;
        return {};
    }
}

await initAsync();
const peer = new Peer();
const commands = {
    login: (args) => peer.login(args),
    join: (args) => peer.join(args),
    send: (args) => peer.send(args),
    waitMessage: (args) => peer.waitMessage(args),
    verifyAccept: (args) => peer.verifyAccept(args),
    verifySas: (args) => peer.verifySas(args),
    verifyConfirm: (args) => peer.verifyConfirm(args),
    quit: () => peer.quit(),
};

const reply = (message) => process.stdout.write(`${JSON.stringify(message)}\n`);
reply({ ready: true });

const input = readline.createInterface({ input: process.stdin });
input.on("line", async (line) => {
    if (!line.trim())
        return;
    let request;
    try {
        request = JSON.parse(line);
    } catch {
        reply({ ok: false, error: "the line is not JSON" });
        return;
    }
    const handler = commands[request.cmd];
    if (!handler) {
        reply({ id: request.id, ok: false, error: `unknown command ${request.cmd}` });
        return;
    }
    try {
        const result = await handler(request);
        reply({ id: request.id, ok: true, ...result });
        if (request.cmd === "quit")
            process.exit(0);
    } catch (error) {
        reply({ id: request.id, ok: false, error: error.message ?? String(error) });
    }
});
input.on("close", () => process.exit(0));
