#!/usr/bin/env python3
"""Backups and restore of torvela-server, end to end on loopback.

A new data folder gets the daily backup schedule, start flags change it, and
the first start without a superuser says how to create one. Then: records
and files are written, a backup is taken through the API and one with the
`backup` command, records are changed, deleted and added, and
`torvela-server restore` puts the first backup into a fresh folder and,
with --replace, the second over the folder in use. A server
started on the restored folder answers every record of the backup exactly
and every file byte for byte; a damaged backup (a damaged zip, a data.db
that is not a database, cut short or of another program, a damaged
auxiliary.db, no data.db) and a folder in use are refused without touching
anything.

    restore_test.py SERVER_BINARY
"""
import json
import os
import secrets
import shutil
import socket
import sqlite3
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request
import uuid
import zipfile

BIN = sys.argv[1]
EMAIL = "root@example.org"
PASSWORD = secrets.token_hex(12)
failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL:", what, file=sys.stderr)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Server:
    def __init__(self, data, *args, env=None):
        self.port = free_port()
        self.url = f"http://127.0.0.1:{self.port}"
        self.log = open(os.path.join(os.path.dirname(data), f"server-{self.port}.log"), "w+")
        self.proc = subprocess.Popen(
            [BIN, "serve", "--dir", data, "--http", f"127.0.0.1:{self.port}", *args],
            stdout=self.log, stderr=subprocess.STDOUT, env={**os.environ, **(env or {})})
        self.token = None
        deadline = time.time() + 60
        while time.time() < deadline:
            if self.proc.poll() is not None:
                raise SystemExit(f"server ended at start: {self.output()}")
            try:
                with urllib.request.urlopen(self.url + "/api/health", timeout=2) as r:
                    if r.status == 200:
                        return
            except OSError:
                time.sleep(0.2)
        raise SystemExit("server did not answer within 60 s")

    def output(self):
        self.log.flush()
        self.log.seek(0)
        return self.log.read()

    def stop(self):
        self.proc.terminate()
        self.proc.wait(30)
        self.log.close()

    def request(self, method, path, body=None, raw=None, content_type=None):
        headers = {}
        data = None
        if body is not None:
            data = json.dumps(body).encode()
            headers["Content-Type"] = "application/json"
        if raw is not None:
            data = raw
            headers["Content-Type"] = content_type
        if self.token:
            headers["Authorization"] = self.token
        req = urllib.request.Request(self.url + path, data=data, method=method, headers=headers)
        try:
            with urllib.request.urlopen(req, timeout=60) as r:
                return r.status, r.read()
        except urllib.error.HTTPError as e:
            return e.code, e.read()

    def json(self, method, path, body=None):
        status, data = self.request(method, path, body)
        if status >= 300:
            raise SystemExit(f"{method} {path}: HTTP {status} {data[:300]!r}")
        return json.loads(data) if data else None

    def sign_in(self):
        self.token = self.json("POST", "/api/collections/_superusers/auth-with-password",
                               {"identity": EMAIL, "password": PASSWORD})["token"]

    def create_with_file(self, collection, fields, name, content):
        boundary = uuid.uuid4().hex
        parts = []
        for key, value in fields.items():
            parts.append(f'--{boundary}\r\nContent-Disposition: form-data; name="{key}"\r\n\r\n{value}\r\n'.encode())
        parts.append(f'--{boundary}\r\nContent-Disposition: form-data; name="file"; filename="{name}"\r\n'
                     f'Content-Type: application/pdf\r\n\r\n'.encode() + content + b"\r\n")
        parts.append(f"--{boundary}--\r\n".encode())
        status, data = self.request("POST", f"/api/collections/{collection}/records", raw=b"".join(parts),
                                    content_type=f"multipart/form-data; boundary={boundary}")
        if status != 200:
            raise SystemExit(f"create {collection}: HTTP {status} {data[:300]!r}")
        return json.loads(data)

    def snapshot(self):
        """Every record of every stored collection, and the bytes of every file."""
        records, files = {}, {}
        collections = self.json("GET", "/api/collections?perPage=500")["items"]
        for c in collections:
            if c["type"] == "view":
                continue
            file_fields = [f["name"] for f in c["fields"] if f["type"] == "file"]
            page, items = 1, []
            while True:
                answer = self.json("GET", f"/api/collections/{c['name']}/records?perPage=500&page={page}&sort=id")
                items += answer["items"]
                if page >= answer["totalPages"]:
                    break
                page += 1
            records[c["name"]] = items
            for item in items:
                for field in file_fields:
                    names = item.get(field) or []
                    for n in names if isinstance(names, list) else [names]:
                        status, data = self.request("GET", f"/api/files/{c['name']}/{item['id']}/{n}")
                        check(status == 200, f"file {c['name']}/{item['id']}/{n} answers (HTTP {status})")
                        files[(c["name"], item["id"], n)] = data
        return records, files


def tool(*args):
    return subprocess.run([BIN, *args], capture_output=True, text=True, timeout=120)


def main():
    root = tempfile.mkdtemp(prefix="torvela-restore-")
    try:
        run(root)
    finally:
        shutil.rmtree(root, ignore_errors=True)
    if failures:
        print(f"{len(failures)} check(s) failed", file=sys.stderr)
        sys.exit(1)
    print("restore test passed")


def run(root):
    data = os.path.join(root, "pb_data")

    # A first start: the schedule's defaults, and how to make a superuser.
    server = Server(data)
    time.sleep(0.5)
    out = server.output()
    check("superuser upsert EMAIL PASSWORD --dir" in out, f"first start names the superuser command: {out!r}")
    check("pbinstall" not in out, "no installer sign-in link in the log")
    r = tool("superuser", "upsert", EMAIL, PASSWORD, "--dir", data)
    check(r.returncode == 0, f"superuser upsert: {r.stderr}")
    server.sign_in()
    backups = server.json("GET", "/api/settings")["backups"]
    check(backups["cron"] == "0 3 * * *" and backups["cronMaxKeep"] == 7, f"default schedule: {backups}")
    server.stop()

    # Flags and the environment change the schedule; it is kept afterwards.
    server = Server(data, "--backup-keep", "4", env={"TORVELA_BACKUP_CRON": "30 1 * * *"})
    server.sign_in()
    backups = server.json("GET", "/api/settings")["backups"]
    check(backups["cron"] == "30 1 * * *" and backups["cronMaxKeep"] == 4, f"schedule from start: {backups}")
    server.stop()
    r = subprocess.run([BIN, "serve", "--dir", data, "--http", f"127.0.0.1:{free_port()}", "--backup-cron", "nonsense"],
                       capture_output=True, text=True, timeout=60)
    check(r.returncode != 0, "a wrong cron expression stops the start")

    server = Server(data)
    server.sign_in()
    backups = server.json("GET", "/api/settings")["backups"]
    check(backups["cron"] == "30 1 * * *" and backups["cronMaxKeep"] == 4, f"schedule kept: {backups}")

    # Records and files, then the backup.
    regionals = [server.json("POST", "/api/collections/fit_regional/records",
                             {"name": f"Regional {i}", "deskripsi": "ä€" * i}) for i in range(5)]
    documents = [server.create_with_file("fit_arahan", {"tahun": "2026", "link": f"https://example.org/{i}"},
                                         f"arahan-{i}.pdf", b"%PDF-1.4\n" + os.urandom(2000 + 5000 * i))
                 for i in range(3)]
    server.json("POST", "/api/backups", {"name": "before.zip"})
    before_records, before_files = server.snapshot()
    check(len(before_files) == 3, f"three files before the backup ({len(before_files)})")
    backup = os.path.join(data, "backups", "before.zip")
    check(os.path.isfile(backup), "the backup is in the backups folder")
    check(not [n for n in os.listdir(os.path.dirname(backup)) if n.endswith(".tmp")], "no temporary file left")
    # The command line's backup, beside the running server.
    r = tool("backup", "cli.zip", "--dir", data)
    cli_backup = os.path.join(data, "backups", "cli.zip")
    check(r.returncode == 0 and r.stdout.strip() == cli_backup, f"backup command: {r.stdout} {r.stderr}")
    r = tool("backup", "../outside.zip", "--dir", data)
    check(r.returncode != 0 and not os.path.exists(os.path.join(data, "outside.zip")), "a backup name is a file name")

    # Changes after the backup.
    server.json("PATCH", f"/api/collections/fit_regional/records/{regionals[0]['id']}", {"name": "changed"})
    server.json("DELETE", f"/api/collections/fit_regional/records/{regionals[1]['id']}")
    server.json("DELETE", f"/api/collections/fit_arahan/records/{documents[0]['id']}")
    server.json("POST", "/api/collections/fit_regional/records", {"name": "added later"})
    after_records, _ = server.snapshot()
    check(after_records != before_records, "the records changed after the backup")

    # A damaged backup and a folder in use are refused.
    damaged = os.path.join(root, "damaged.zip")
    with open(backup, "rb") as f:
        content = f.read()
    with open(damaged, "wb") as f:
        f.write(content[: len(content) // 2])
    r = tool("restore", damaged, "--dir", os.path.join(root, "never"))
    check(r.returncode != 0 and not os.path.exists(os.path.join(root, "never", "data.db")),
          f"a damaged backup is refused: {r.stderr}")
    r = tool("restore", backup, "--dir", data)
    check(r.returncode != 0 and "not empty" in r.stderr, f"a folder in use is refused: {r.stderr}")
    server.stop()

    # Backups whose databases would not start a server are refused before
    # anything moves, with one line naming the problem, even with --replace.
    live = tree(data)
    for i, (what, change, says) in enumerate(damaged_kinds(root)):
        bad = os.path.join(root, f"bad-{i}.zip")
        rewrite_zip(backup, bad, change)
        r = tool("restore", "--replace", bad, "--dir", data)
        lines = r.stderr.strip().splitlines()
        check(r.returncode != 0, f"{what}: refused (exit {r.returncode})")
        check(len(lines) == 1 and says in lines[0], f"{what}: one line naming the problem: {r.stderr!r}")
        check(tree(data) == live, f"{what}: the folder in use is byte for byte as it was")
        check(not [n for n in os.listdir(root) if ".before-restore-" in n or ".restore-" in n],
              f"{what}: nothing moved aside or left beside the folder")

    # Into a fresh folder.
    fresh = os.path.join(root, "fresh")
    r = tool("restore", backup, "--dir", fresh)
    check(r.returncode == 0, f"restore into a fresh folder: {r.stderr}")
    compare(fresh, before_records, before_files, "fresh folder")

    # Over the folder in use, its content moved aside.
    r = tool("restore", "--replace", cli_backup, "--dir", data)
    check(r.returncode == 0, f"restore --replace: {r.stderr}")
    aside = [n for n in os.listdir(root) if n.startswith("pb_data.before-restore-")]
    check(len(aside) == 1 and os.path.isfile(os.path.join(root, aside[0] if aside else "", "data.db")),
          f"the previous content is kept aside: {aside}")
    check(os.path.isfile(backup) and os.path.isfile(cli_backup), "the backups stay in the data folder")
    compare(data, before_records, before_files, "replaced folder")


def tree(folder):
    """Every file under folder with its bytes."""
    out = {}
    for base, _, names in os.walk(folder):
        for n in names:
            path = os.path.join(base, n)
            with open(path, "rb") as f:
                out[os.path.relpath(path, folder)] = f.read()
    return out


def rewrite_zip(src, dest, change):
    """dest: the entries of src, each passed through change(name, bytes)
    (None drops it)."""
    with zipfile.ZipFile(src) as zin, zipfile.ZipFile(dest, "w") as zout:
        for info in zin.infolist():
            content = change(info.filename, zin.read(info))
            if content is not None:
                zout.writestr(info, content)


def damaged_kinds(root):
    plain = os.path.join(root, "plain.db")
    con = sqlite3.connect(plain)
    con.execute("CREATE TABLE notes (body TEXT)")
    con.commit()
    con.close()
    with open(plain, "rb") as f:
        plain_db = f.read()

    def only(target, fn):
        return lambda name, content: fn(content) if name == target else content

    return [
        ("data.db is not a database", only("data.db", lambda c: b"not a database"), "data.db is not a readable SQLite database"),
        ("data.db cut short", only("data.db", lambda c: c[: len(c) // 2]), "data.db "),
        ("data.db of another program", only("data.db", lambda c: plain_db), "data.db is not this server's database"),
        ("auxiliary.db damaged", only("auxiliary.db", lambda c: c[: len(c) // 3]), "auxiliary.db "),
        ("no data.db", lambda name, content: None if name == "data.db" else content, "no data.db"),
    ]


def compare(folder, before_records, before_files, what):
    server = Server(folder)
    try:
        server.sign_in()
        records, files = server.snapshot()
        # A sign-in notes its device in _authOrigins; the compare's own
        # sign-in touches that row, so it is left out.
        for name in sorted((set(before_records) | set(records)) - {"_authOrigins"}):
            check(records.get(name) == before_records.get(name), f"{what}: records of {name} as in the backup")
        check(files.keys() == before_files.keys(), f"{what}: the same files")
        for key, content in before_files.items():
            check(files.get(key) == content, f"{what}: file {key} byte for byte")
    finally:
        server.stop()


if __name__ == "__main__":
    main()
