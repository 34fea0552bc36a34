"""The review service on a loopback port, answering by the text it is sent: a word in the text
picks the scenario, so a journey chooses the answer by what its user types. Every request is
logged, in memory and one JSON object a line in the run's folder."""
import json
import re
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

ACCOUNT = {"plan": "free", "limit": 15, "remaining": 11, "per_day": True}

# Words in the request text and what the service then does. Texts without one are edited by the
# fixes below; texts with Chinese characters are translated.
SCENARIOS = {
    "refuseme": (403, {"ok": False, "code": "forbidden"}),
    "ratelimit": (429, {"ok": False, "code": "rate", "account": ACCOUNT}),
    "unreachable": None,  # the connection closes without an answer
    "malformed": (200, "{\"ok\":true,\"review\":"),
}
SLOW_WORD = "slowly"
SLOW_SECONDS = 2.0

# The edits the service makes, each a fix with its reasons.
FIXES = [
    ("very like", "really like", "Use \"really\" before a verb; \"very\" goes with adjectives.", "動詞前面用 really。"),
    ("a informations", "some information", "\"Information\" has no plural and takes no \"a\".", "information 冇眾數。"),
    ("discuss about", "discuss", "\"Discuss\" takes its object directly.", "discuss 後面唔使 about。"),
]
TRANSLATION = "I really like this city."


def _has_chinese(text):
    return re.search(r"[\u3400-\u9fff]", text) is not None


def answer(body):
    """(status, reply) for a review request body, or None to drop the connection."""
    text = body.get("text", "")
    for word, reply in SCENARIOS.items():
        if word in text:
            return reply
    if SLOW_WORD in text:
        time.sleep(SLOW_SECONDS)
    result, fixes = text.strip(), []
    for before, after, en, zh in FIXES:
        if before in result:
            result = result.replace(before, after)
            fixes.append({"before": before, "after": after, "explain_en": en, "explain_zh": zh})
    if fixes and not result.endswith("."):
        result += "."
    translated = _has_chinese(text)
    if translated:
        result = TRANSLATION
    style = body.get("style")
    if style:
        result = f"{result} ({style})"
    review = {"mode": "translate" if translated else "edit", "result": result,
              "local_score": 0 if translated else 41.6 if fixes else 95, "result_score": 93 if translated else 97,
              "fixes": fixes}
    return 200, {"ok": True, "review": review, "account": ACCOUNT}


class Service:
    def __init__(self, log_path):
        self.log_path = log_path
        self.requests = []
        self.status_ok = True  # False: the account cannot be read
        self.lock = threading.Lock()
        service = self

        class Handler(BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_POST(self):
                raw = self.rfile.read(int(self.headers.get("content-length", 0) or 0))
                try:
                    body = json.loads(raw.decode("utf-8"))
                except ValueError:
                    body = {"unreadable": raw.decode("utf-8", "replace")}
                service._log(self.path, body)
                if self.path == "/status":
                    reply = (200, {"ok": True, "account": ACCOUNT}) if service.status_ok else (503, {"ok": False})
                else:
                    reply = answer(body)
                if reply is None:
                    self.close_connection = True
                    self.connection.shutdown(2)
                    return
                status, content = reply
                data = (content if isinstance(content, str) else json.dumps(content, ensure_ascii=False)).encode()
                self.send_response(status)
                self.send_header("content-type", "application/json")
                self.send_header("content-length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)

        self.server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def _log(self, path, body):
        with self.lock:
            self.requests.append((path, body))
            with open(self.log_path, "a", encoding="utf-8") as f:
                f.write(json.dumps({"path": path, "body": body}, ensure_ascii=False) + "\n")

    @property
    def url(self):
        return f"http://127.0.0.1:{self.server.server_address[1]}"

    def reviews(self):
        """The bodies of the review requests so far."""
        with self.lock:
            return [body for path, body in self.requests if path == "/review"]

    def stop(self):
        self.server.shutdown()
        self.server.server_close()
