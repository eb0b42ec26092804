#!/usr/bin/python3
"""Serves the call page to the browser: "/" the page, "/config.json" the
texts it sends, POST "/result" what its fetches got (written to a file).

It listens on 127.0.0.1 and ::1 at the page port and on 127.0.0.1 at a second
port, an origin that the client's bridge does not allow. The page loaded from
the second port only asks whether the user is logged in.

Usage: page_server.py CONFIG.json RESULT_FOLDER PAGE_PORT OTHER_PORT
"""

import json
import os
import socket
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

PAGE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "page.html")


class Server(ThreadingHTTPServer):
    daemon_threads = True


class IPv6Server(Server):
    address_family = socket.AF_INET6


def make_handler(config, result_path):
    class Handler(BaseHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def reply(self, status, body, content_type="text/plain"):
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Cache-Control", "no-store")
            self.end_headers()
            self.wfile.write(body)

        def do_GET(self):
            if self.path == "/":
                with open(PAGE, "rb") as file:
                    return self.reply(200, file.read(), "text/html; charset=utf-8")
            if self.path == "/config.json":
                return self.reply(200, json.dumps(config).encode(), "application/json")
            self.reply(404, b"")

        def do_POST(self):
            if self.path != "/result":
                return self.reply(404, b"")
            body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
            with open(result_path + ".tmp", "wb") as file:
                file.write(body)
            os.rename(result_path + ".tmp", result_path)
            self.reply(200, b"OK")

    return Handler


def main():
    config_path, result_folder, page_port, other_port = sys.argv[1:5]
    with open(config_path) as file:
        config = json.load(file)
    origin_check = dict(config, mode="origin-check")
    servers = [Server(("127.0.0.1", int(page_port)), make_handler(config, os.path.join(result_folder, "page.json"))),
               IPv6Server(("::1", int(page_port)), make_handler(config, os.path.join(result_folder, "page.json"))),
               Server(("127.0.0.1", int(other_port)),
                      make_handler(origin_check, os.path.join(result_folder, "other-origin.json")))]
    for server in servers[1:]:
        threading.Thread(target=server.serve_forever, daemon=True).start()
    print("serving", flush=True)
    servers[0].serve_forever()


if __name__ == "__main__":
    sys.exit(main())
