#!/usr/bin/env python3
"""Runs velmarra_road.exe under Wine against a small HTTPS site on loopback.

Usage: windows_road.py BUILD_DIR PORT WINE ROAD_SITE VERSION

ROAD_SITE is the native velmarra_road_site program, which serves the pages;
VERSION is the project's, which the start menu shows.

Imported, it lends its site (`serving`, with the requests it received in
`requests`) and its checks (`check`, `failures`) to the package checks.

BUILD_DIR/road/ must hold the certificates that scripts/lib/certs.sh makes
for the host localhost with --untrusted: ca.pem, server.pem and server.key (a
CA and a certificate for DNS:localhost signed by it) and untrusted.pem and
untrusted.key (a self-signed certificate for DNS:localhost).

The checks: with piped commands, start menu, "0" (home fetch), a category, a
book's details (sent gzip-compressed whether asked or not), its download
screen and the opening of a link, then back and quit, every request asking
for gzip and all of them on one kept connection; in a real console (Wine's, under tmux), the screen clear, a Chinese
title typed at the search prompt, which must reach the site intact, and
Ctrl-C; the plain velmarra.exe reaching the site by --site and --ca-bundle
alone, and through the system proxy of Wine's registry (a real tinyproxy);
the commands for scripts (search, book, book --json, get, and get - reading
Chinese lines from a pipe) into a pipe and into the console; the diagnosis
(check) passing every step; a link with %PATH% and %USERNAME% in it reaching
xdg-open and a registered https handler unexpanded; downloads saved under
Chinese and device names, and
Ctrl-C during a save in the console leaving no file; last, a site whose
certificate the CA did not sign, which must be refused, and which check
names as the failing step. Against each of the two sites, the transfer
engine's own tests over Schannel run in velmarra_tests.exe.
"""

import json
import os
import re
import shutil
import socket
import subprocess
import sys
import threading
import tempfile
import time
import urllib.parse

RULE = "━" * 20
USER_AGENT = ("Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 "
              "(KHTML, like Gecko) Chrome/91.0.4472.164 Safari/537.36")
TITLE = "星河\U00020000远航"  # as velmarra_road_site serves it: one character outside the BMP
KEYWORD = "中文\U00020001"


# A link with environment variables in it, which must reach the browser as
# it stands: each "%" that starts no escape sent as "%25", the valid escape
# "%41" kept.
ENV_LINK_SENT = "https://localhost/%25PATH%25/x?u=%25USERNAME%25&p=50%25&ok=%41"
# The body of the file behind download entry 2, as velmarra_road_site sends it.
BOOK_FILE = "星河的正文\n" * 5000
def start_menu(version):
    """The start menu as the program draws it, up to its prompt."""
    return (f" Velmarra小说下载器 v{version}\n{RULE}\n[ q ] 退出\n[ s ] 搜索\n"
            f"[ 0 ] 获取线上页面\n{RULE}\n请输入: ")


DOWNLOAD_SCREEN = (f"{RULE}\n[ b ] 返回\n[ 0 ] ['线路一']\n[ 1 ] [\"线路'二\"]\n"
                   f"[ 2 ] ['线路三']\n[ 3 ] ['线路四']\n[ 4 ] ['线路五']\n"
                   f"[ 5 ] ['线路六']\n{RULE}\n")


# What the site received: (target, user-agent, accept-encoding, client port,
# range), in order.
requests = []


failures = []

# The Windows program run last through a pipe: its arguments, exit status and
# standard error, shown beside a check that fails.
last_run = None


def run_windows(argv, input=b"", env=None, stdin=None):
    """Runs a Windows program to its end, with `input` on its standard input
    (or the descriptor `stdin`). Its output goes to files, not pipes:
    a Wine service that the program happens to start (explorer.exe for the
    desktop, say) keeps the program's output open for as long as the Wine
    server lives, and a reader of a pipe would wait for that."""
    global last_run
    given = {"input": input} if stdin is None else {"stdin": stdin}
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        result = subprocess.run(argv, **given, stdout=out, stderr=err, timeout=120, env=env)
        out.seek(0)
        err.seek(0)
        result.stdout, result.stderr = out.read(), err.read()
    last_run = (argv, result.returncode, result.stderr.decode("utf-8", "replace"))
    return result


def check(ok, what):
    print(("ok:   " if ok else "FAIL: ") + what)
    if not ok:
        failures.append(what)
        if last_run is not None:
            argv, code, err = last_run
            print(f"      last program run: {argv[1:]} exit status {code}, standard error: {err!r}")


def written_by_opener(path, seconds=120):
    """What a stand-in for the browser wrote once it has written its whole
    line, or "" if it never does. The opener runs on after the program ends,
    so this waits for it; on a busy machine that can take a while."""
    deadline = time.time() + seconds
    while time.time() < deadline:
        try:
            with open(path, encoding="utf-8") as f:
                text = f.read()
            if text.endswith("\n"):
                return text
        except FileNotFoundError:
            pass
        time.sleep(0.3)
    return ""


def run_piped(wine, exe, commands, env=None):
    result = run_windows([wine, exe], "".join(c + "\n" for c in commands).encode(), env)
    return result.returncode, result.stdout.decode("utf-8", "replace")


def piped_road(wine, exe, spy_dir):
    # Wine hands a link that ShellExecuteW opens to the Unix xdg-open, here
    # a spy that records its arguments.
    spy_log = os.path.join(spy_dir, "opened")
    spy = os.path.join(spy_dir, "xdg-open")
    with open(spy, "w") as f:
        f.write(f'#!/bin/sh\nprintf "%s\\n" "$#" "$@" > "{spy_log}.new" && '
                f'mv "{spy_log}.new" "{spy_log}"\n')
    os.chmod(spy, 0o755)
    env = dict(os.environ, PATH=spy_dir + os.pathsep + os.environ.get("PATH", ""))
    code, out = run_piped(wine, exe, ["0", "0", "0", "d", "0", "b", "b", "q"], env)
    check(code == 0, "the road ends with exit status 0")
    check("开始读取...\n读取完成!\n" in out, "the home page is fetched")
    check(f"{RULE}\n[ q ] 退出\n[ s ] 搜索\n[ 0 ] 玄幻\n[ 1 ] 都市\n{RULE}\n" in out,
          "the home menu lists the shown categories")
    check(f"{RULE}\n[ b ] 返回\n[ m ] 更多\n[ 0 ] {TITLE}\n[ 1 ] 第二本\n{RULE}\n" in out,
          "the category menu lists its books")
    detail = (f"{RULE}\n[ b ] 返回\n[ d ] 下载\n[ 标题 ] {TITLE}\n[ 大小 ] 12.5 MB\n"
              f"[ 详情 ] 第一段简介。\n第二段\n{RULE}\n")
    check(detail in out, "the detail screen shows title, size and description")
    check(DOWNLOAD_SCREEN in out, "the download screen lists the links")
    check(out.endswith("再见~\n"), "\"q\" in the home menu says goodbye last")
    paths = [r[0] for r in requests]
    check(paths == ["/", "/post/1", "/download/1"], f"requests in order: {paths}")
    check(all(r[1] == USER_AGENT for r in requests), "every request has the user-agent")
    codings = [r[2] for r in requests]
    check(all("gzip" in c for c in codings), f"every request asks for gzip: {codings}")
    ports = {r[3] for r in requests}
    check(len(ports) == 1, f"the requests come on one kept connection: client ports {ports}")
    opened = written_by_opener(spy_log).split("\n")
    # On the way Wine's browser launcher escapes what a URL may not hold, and
    # quoting the link into its own command line loses the double quote.
    check(len(opened) > 1 and opened[0] == "1" and
          opened[1].startswith("https://localhost/a.txt?x=1&y=") and opened[1].endswith("q"),
          f"\"0\" opens the first link as one argument: {opened}")
    if failures:
        print(out)
    # The link with environment variables, through Wine's browser launcher.
    if os.path.exists(spy_log):
        os.remove(spy_log)
    run_piped(wine, exe, ["0", "0", "0", "d", "3", "b", "b", "q"], env)
    opened = written_by_opener(spy_log).split("\n")
    # Wine's launcher decodes the escape of an unreserved character ("%41"
    # reaches xdg-open as "A"), but leaves "%25" as it is.
    check(len(opened) > 1 and opened[1] == ENV_LINK_SENT.replace("%41", "A"),
          f"no environment variable in a link is expanded on the way to xdg-open: {opened}")



def registered_handler(wine, exe, build):
    """A Windows program registered as the https handler receives the link
    with no environment variable expanded. (Wine's shell expands variables in
    the file it is given whatever the flags say, so only the escaped "%"
    keeps them out.)"""
    spy = os.path.abspath(os.path.join(build, "velmarra_url_spy.exe"))
    log = spy[:-4] + ".log"
    if os.path.exists(log):
        os.remove(log)
    key = r"HKLM\Software\Classes\https\shell\open\command"
    default = '"C:\\windows\\system32\\winebrowser.exe" "%1"'

    def set_handler(command):
        for _ in range(3):
            done = run_windows([wine, "reg", "add", key, "/ve", "/d", command, "/f"])
            if done.returncode == 0:
                return True
            time.sleep(1)
        return False

    check(set_handler(f'"Z:{spy.replace("/", chr(92))}" "%1"'),
          "the spy is registered as the https handler")
    try:
        run_piped(wine, exe, ["0", "0", "0", "d", "3", "b", "b", "q"])
        line = written_by_opener(log)
        check(line.rstrip("\n").endswith(f'"{ENV_LINK_SENT}"'),
              f"the registered https handler gets the link unexpanded: {line.strip()}")
    finally:
        check(set_handler(default), "Wine's own https handler is registered again")


def saved_downloads(wine, exe):
    """With a download folder, entries are saved there under their names:
    Chinese (one character outside the BMP), numbered, and a device name."""
    with tempfile.TemporaryDirectory() as folder:
        win_folder = "Z:" + folder.replace("/", "\\")
        env = dict(os.environ, VELMARRA_DOWNLOAD_DIR=win_folder)
        code, out = run_piped(wine, exe, ["0", "0", "0", "d", "2", "", "d", "2", "", "d", "4", "",
                                          "b", "b", "q"], env)
        check(code == 0, "the saving road ends with exit status 0")
        names = sorted(os.listdir(folder))
        want = sorted([f"{TITLE}.txt", f"{TITLE} (1).txt", "_con.txt"])
        check(names == want, f"the files are saved under their names: {names}")
        for name in (f"{TITLE}.txt", f"{TITLE} (1).txt"):
            check(f"\n已保存: {win_folder}\\{name}\n按回车键返回" in out, f"已保存: ...\\{name}")
        check(f"\n已保存: {win_folder}\\_con.txt\n按回车键返回" in out, "已保存: ...\\_con.txt")
        if f"{TITLE}.txt" in names:
            with open(os.path.join(folder, f"{TITLE}.txt"), encoding="utf-8") as f:
                check(f.read() == BOOK_FILE, "the saved file holds the whole body")
        # The site cuts its first answer with the book after half of it;
        # the save goes on from there with a range.
        ranges = [r[4] for r in requests if r[0].startswith("/files/book")]
        half = len(BOOK_FILE.encode()) // 2
        check(ranges[:3] == ["", f"bytes={half}-", ""],
              f"the cut save is resumed from byte {half}, the next saved whole: {ranges}")
        check("已下载" not in out and "\r" not in out and "连接中断" not in out,
              "piped output has no progress line")
        if failures:
            print(out)


class console:
    """velmarra.exe in Wine's console, in a tmux server of its own.

    The server reads remain-on-exit from its configuration before the
    program starts, so a program that ends at once still leaves its pane
    (and what it wrote) to be read."""

    def __init__(self, name, wine, exe, env=(), args=()):
        self.folder = tempfile.mkdtemp(prefix=f"velmarra-tmux-{name}-")
        conf = os.path.join(self.folder, "tmux.conf")
        with open(conf, "w") as f:
            f.write("set-option -g remain-on-exit on\nset-option -g history-limit 1000\n")
        self.tmux = ["tmux", "-S", os.path.join(self.folder, "socket"), "-f", conf]
        # tmux can take a pane for dead when its terminal closes and then
        # leave the program unreaped, its status unknown; a shell around the
        # program writes the status to a file of its own.
        self.status_file = os.path.join(self.folder, "status")
        env = [*env, f"VELMARRA_STATUS={self.status_file}"]
        env_args = [arg for e in env for arg in ("-e", e)]
        env_args += [arg for var, value in os.environ.items() if var.startswith("WINE")
                     for arg in ("-e", f"{var}={value}")]
        program = [wine, exe, *args]
        if args:
            program = ["sh", "-c", '"$@"; echo "$?" > "$VELMARRA_STATUS.new" && '
                       'mv "$VELMARRA_STATUS.new" "$VELMARRA_STATUS"', "sh", *program]
        self.command = [*self.tmux, "new-session", "-d", "-x", "120", "-y", "50",
                        *env_args, *program]

    def __enter__(self):
        subprocess.run(self.command, check=True)
        return self

    def __exit__(self, *exc):
        subprocess.run([*self.tmux, "kill-server"], capture_output=True)
        shutil.rmtree(self.folder, ignore_errors=True)

    def screen(self):
        """The window as it shows now."""
        return subprocess.run([*self.tmux, "capture-pane", "-p"],
                              capture_output=True).stdout.decode("utf-8", "replace")

    def written_lines(self):
        """Every line the window showed, those scrolled off it included. The
        console moves to tab stops, so a run of blanks reads as one."""
        shown = subprocess.run([*self.tmux, "capture-pane", "-p", "-S", "-"],
                               capture_output=True).stdout.decode("utf-8", "replace")
        return [re.sub(" +", " ", line).strip() for line in shown.split("\n")]

    def wait_for(self, text, seconds=60):
        deadline = time.time() + seconds
        while time.time() < deadline:
            if text in self.screen():
                return True
            time.sleep(0.3)
        return False

    def type_line(self, text):
        subprocess.run([*self.tmux, "send-keys", "-l", text], check=True)
        subprocess.run([*self.tmux, "send-keys", "Enter"], check=True)

    def dead(self):
        """Whether the pane's program has ended and all it wrote has been read."""
        return subprocess.run([*self.tmux, "display-message", "-p", "#{pane_dead}"],
                              capture_output=True).stdout.decode().strip() == "1"

    def wait_for_end(self, seconds=60):
        """The exit status of a program started with arguments, once it has
        ended and its pane has shown all it wrote; None if that has not come
        within `seconds`."""
        deadline = time.time() + seconds
        while time.time() < deadline:
            if os.path.exists(self.status_file) and self.dead():
                with open(self.status_file) as f:
                    return int(f.read())
            time.sleep(0.3)
        return None

    def interrupt(self):
        """Ctrl-C; returns whether the program then ended."""
        subprocess.run([*self.tmux, "send-keys", "C-c"], check=True)
        deadline = time.time() + 30
        while time.time() < deadline:
            if self.dead():
                return True
            time.sleep(0.3)
        return False


# Wine's console keeps one UTF-16 unit a cell and draws each half of a
# surrogate pair as U+FFFD, whatever the program wrote: a bare WriteConsoleW of
# the pair shows the same. Either form is the title arriving as it should.
TITLE_IN_CONSOLE = (TITLE, TITLE.replace("\U00020000", "\ufffd\ufffd"))


def console_search(wine, exe, version):
    """Types a Chinese title into Wine's console (ReadConsoleW) under tmux."""
    if shutil.which("tmux") is None:
        check(False, "tmux is installed")
        return
    requests.clear()
    with console("road", wine, exe) as c:
        check(c.wait_for("[ 0 ] 获取线上页面"), "the start menu shows in the console")
        # Without the clear, the 40 line feeds before it would leave the
        # menu at the bottom of the window.
        check(c.screen().split("\n")[0] == start_menu(version).split("\n")[0],
              "the console is cleared: the menu starts on the window's first line")
        c.type_line("s")
        check(c.wait_for("请输入书名"), "the search prompt shows in the console")
        c.type_line(KEYWORD)
        deadline = time.time() + 60
        while time.time() < deadline and not any(r[0].startswith("/index.php") for r in requests):
            time.sleep(0.3)
        sent = [r[0] for r in requests if r[0].startswith("/index.php")]
        expected = "keyword=" + urllib.parse.quote(KEYWORD.encode(), safe="")
        check(bool(sent) and expected in sent[0],
              f"a title typed in the console reaches the site intact: {sent} has {expected}")
        check(c.wait_for("没有更多内容了"), "the empty search result shows")
        check(c.interrupt(), "Ctrl-C at a prompt ends the program")


def run_command(wine, exe, *args):
    result = run_windows([wine, exe, *args])
    return (result.returncode, result.stdout.decode("utf-8", "replace"),
            result.stderr.decode("utf-8", "replace"))


def piped_commands(wine, exe):
    """The commands for scripts with their output in a pipe: plain UTF-8,
    Chinese as it is, and their exit statuses."""
    requests.clear()
    code, out, err = run_command(wine, exe, "search", KEYWORD)
    check(code == 3 and out == "" and err == f"velmarra: 没有找到书名含“{KEYWORD}”的书\n",
          f"search without results ends with 3 and says so on standard error: {code} {out!r} "
          f"{err!r}")
    sent = [r[0] for r in requests if r[0].startswith("/index.php")]
    expected = "keyword=" + urllib.parse.quote(KEYWORD.encode(), safe="") + "&page=1"
    check(bool(sent) and expected in sent[0],
          f"a title on the command line reaches the site intact: {sent} has {expected}")
    code, out, err = run_command(wine, exe, "search", "星河")
    check(code == 0 and re.fullmatch(f"{TITLE}\thttps://localhost:[0-9]+/post/1\n", out) and
          err == "", f"search writes the Chinese title it found into a pipe: {code} {out!r} {err!r}")
    code, out, err = run_command(wine, exe, "book", "/post/1")
    check(code == 0 and out.startswith(f"title\t{TITLE}\nsize\t12.5 MB\n") and
          "\nfile\t线路三\t" in out and "\r" not in out and err == "",
          f"book writes plain UTF-8 lines into a pipe: {code} {out!r} {err!r}")
    code, out, err = run_command(wine, exe, "book", "/post/1", "--json")
    try:
        document = json.loads(out)
    except ValueError:
        document = {}
    check(code == 0 and document.get("title") == TITLE and "\\u" not in out,
          f"book --json writes one document with Chinese unescaped: {out!r}")
    with tempfile.TemporaryDirectory() as folder:
        win_folder = "Z:" + folder.replace("/", "\\")
        code, out, err = run_command(wine, exe, "get", "/post/1", "--file", "3",
                                     "--download-dir", win_folder)
        check(code == 0 and out == f"已保存: {win_folder}\\{TITLE}.txt\n" and err == "",
              f"get saves the third file and says where: {code} {out!r} {err!r}")
        names = os.listdir(folder)
        check(names == [f"{TITLE}.txt"], f"get saves under the Chinese name: {names}")
        code, out, err = run_command(wine, exe, "get", "/post/1", "--file", "9",
                                     "--download-dir", win_folder)
        check(code == 3 and out == "" and err == "velmarra: 这本书只有 6 个下载文件\n",
              f"get past the last file ends with 3: {code} {out!r} {err!r}")
    with tempfile.TemporaryDirectory() as folder:
        # The links from a pipe, as search writes them (a Chinese title, a
        # tab, the link), with a comment and CR LF line ends; the same book
        # twice, the second time found in the folder.
        win_folder = "Z:" + folder.replace("/", "\\")
        listed = f"{TITLE}\t/post/1"
        result = run_windows([wine, exe, "get", "--file", "3", "--skip-existing",
                              "--download-dir", win_folder, "-"],
                             f"# 书单\r\n{listed}\r\n\n{listed}\r\n".encode())
        code, out, err = (result.returncode, result.stdout.decode("utf-8", "replace"),
                          result.stderr.decode("utf-8", "replace"))
        saved = f"{win_folder}\\{TITLE}.txt"
        check(code == 0 and out == f"已保存: {saved}\n已存在: {saved}\n" and
              err == "共 2 本:已保存 1 个文件,已存在 1 个,0 本失败\n",
              f"get - reads Chinese lines from a pipe: {code} {out!r} {err!r}")
        names = os.listdir(folder)
        check(names == [f"{TITLE}.txt"], f"get - saves under the Chinese name: {names}")
    # Standard input that can't be read (a folder) is no empty list of links.
    unreadable = os.open(tempfile.gettempdir(), os.O_RDONLY)
    try:
        result = run_windows([wine, exe, "get", "-"], stdin=unreadable)
    finally:
        os.close(unreadable)
    err = result.stderr.decode("utf-8", "replace")
    check(result.returncode == 1 and result.stdout == b"" and
          re.fullmatch("velmarra: 无法读取标准输入:[^\n]+\n", err) is not None,
          f"get - says when its input can't be read: {result.returncode} {err!r}")


def batch_over_schannel(wine, exe):
    """Several books at once (get with parallel 4) over Schannel. libcurl's
    Schannel offers no ALPN under Wine, so the batch runs over HTTP/1.1: all
    its requests on the one connection, the files whole, a line for each in
    the input order and the summary."""
    requests.clear()
    with tempfile.TemporaryDirectory() as folder:
        win_folder = "Z:" + folder.replace("/", "\\")
        code, out, err = run_command(wine, exe, "get", "--file", "3", "--parallel", "4",
                                     "--download-dir", win_folder, "/post/1", "/post/1", "/post/1")
        names = sorted(os.listdir(folder))
        want = sorted([f"{TITLE}.txt", f"{TITLE} (1).txt", f"{TITLE} (2).txt"])
        check(code == 0 and names == want, f"the batch saves each book's file: {code} {names}")
        for name in names:
            with open(os.path.join(folder, name), encoding="utf-8") as f:
                check(f.read() == BOOK_FILE, f"{name} holds the whole body")
        lines = out.split("\n")
        check(len(lines) == 4 and lines[3] == "" and
              sorted(lines[:3]) == sorted(f"已保存: {win_folder}\\{n}" for n in names) and
              err == "共 3 本:已保存 3 个文件,0 本失败\n",
              f"a line for each book, and the summary: {out!r} {err!r}")
    ports = {r[3] for r in requests}
    check(len(requests) == 9 and len(ports) == 1,
          f"the batch's 9 requests come on one connection: {len(requests)} on ports {ports}")


def diagnosis(wine, exe):
    """velmarra check against the healthy site: every step passes or is
    skipped (the site has no rank link), and no download file is fetched."""
    requests.clear()
    code, out, err = run_command(wine, exe, "check")
    check(code == 0 and out.startswith("[通过] 设置:站点 https://localhost:") and
          "[失败]" not in out and "\n[通过] 安全连接:TLS 版本 " in out and
          "\n[通过] 搜索:" in out and "\r" not in out and err == "",
          f"check passes every step against a healthy site: {code} {out!r} {err!r}")
    targets = [r[0] for r in requests]
    check(len(targets) <= 8 and not any(t.startswith("/files/") for t in targets),
          f"check makes at most 8 requests and fetches no file: {targets}")


def console_commands(wine, exe):
    """The commands writing Chinese into Wine's console."""
    if shutil.which("tmux") is None:
        check(False, "tmux is installed")
        return
    with console("search", wine, exe, args=("search", "星河")) as c:
        status = c.wait_for_end()
        lines = c.written_lines()
        check(status == 0 and any(re.fullmatch(f"{re.escape(t)} https://localhost:[0-9]+/post/1",
                                               lines[0]) for t in TITLE_IN_CONSOLE),
              f"search writes the Chinese title it found into the console: {status} {lines[:3]}")
    with console("book", wine, exe, args=("book", "/post/1")) as c:
        status = c.wait_for_end()
        lines = c.written_lines()
        check(status == 0, f"book in the console ends with 0: {status}")
        check(any(lines[0] == f"title {t}" for t in TITLE_IN_CONSOLE) and
              "size 12.5 MB" in lines and "description 第一段简介。 第二段" in lines and
              any(l.startswith("file 线路三 https://localhost:") for l in lines),
              f"book writes its Chinese lines into the console: {lines[:10]}")
    with tempfile.TemporaryDirectory() as folder:
        win_folder = "Z:" + folder.replace("/", "\\")
        with console("get", wine, exe, args=("get", "/post/1", "--file", "3",
                                             "--download-dir", win_folder)) as c:
            status = c.wait_for_end()
            lines = c.written_lines()
            check(status == 0 and
                  any(lines[0] == f"已保存: {win_folder}\\{t}.txt" for t in TITLE_IN_CONSOLE),
                  f"get writes its line into the console: {status} {lines[:3]}")
            check(os.listdir(folder) == [f"{TITLE}.txt"],
                  f"get in the console saves under the Chinese name: {os.listdir(folder)}")


def console_interrupted_save(wine, exe):
    """In Wine's console, a save shows its progress line, and Ctrl-C during
    it ends the program and removes the unfinished file."""
    with tempfile.TemporaryDirectory() as folder:
        folder_setting = "VELMARRA_DOWNLOAD_DIR=Z:" + folder.replace("/", "\\")
        with console("save", wine, exe, [folder_setting]) as c:
            for line, shown in (("", "[ 0 ] 获取线上页面"), ("0", "[ 0 ] 玄幻"), ("0", "[ 0 ] 星河"),
                                ("0", "[ d ] 下载"), ("d", "[ 5 ] ['线路六']"), ("5", "已下载 ")):
                if line:
                    c.type_line(line)
                if not c.wait_for(shown):
                    check(False, f"the console shows {shown!r}: {c.screen()}")
                    return
            progress = [l for l in c.screen().split("\n") if l.startswith("已下载 ")]
            check(len(progress) == 1 and " / 4.0 MB" in progress[0],
                  f"one progress line, drawn over itself in the console: {progress}")
            check(os.listdir(folder) == ["slow.bin.part"],
                  f"the file is written as slow.bin.part: {os.listdir(folder)}")
            c.interrupt()
            time.sleep(1)
            check(os.listdir(folder) == [],
                  f"Ctrl-C during a save leaves no file behind: {os.listdir(folder)}")


INTERNET_SETTINGS = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings"
PROXY_VARIABLES = ("https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY", "all_proxy",
                   "ALL_PROXY", "no_proxy", "NO_PROXY")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class tinyproxy:
    """A real HTTP proxy on loopback; its log tells which tunnels it opened."""

    def __init__(self, folder):
        self.folder = folder
        self.port = free_port()
        self.log = os.path.join(folder, "tinyproxy.log")
        conf = os.path.join(folder, "tinyproxy.conf")
        with open(conf, "w") as f:
            f.write(f'Port {self.port}\nListen 127.0.0.1\nTimeout 60\nLogFile "{self.log}"\n'
                    "LogLevel Connect\nMaxClients 20\nAllow 127.0.0.1\n")
        self.process = subprocess.Popen(["tinyproxy", "-d", "-c", conf],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.time() + 10
        while time.time() < deadline:
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                return
            except OSError:
                time.sleep(0.05)
        raise RuntimeError("tinyproxy did not start")

    def tunnels(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log, encoding="utf-8", errors="replace") as f:
            return [line.split(": CONNECT ", 1)[1].split()[0] for line in f if ": CONNECT " in line]

    def stop(self):
        self.process.terminate()
        self.process.wait()


def reg(wine, *args):
    done = run_windows([wine, "reg", *args])
    if done.returncode != 0:
        raise subprocess.CalledProcessError(done.returncode, [wine, "reg", *args])


def run_settings(wine, exe, args, env):
    result = run_windows([wine, exe, *args], b"0\nq\n", env)
    return result.returncode, result.stdout.decode("utf-8", "replace")


def settings_and_system_proxy(wine, exe, port, road):
    """velmarra.exe, built for another site, reaches this one by settings alone."""
    if shutil.which("tinyproxy") is None:
        check(False, "tinyproxy is installed")
        return
    env = {k: v for k, v in os.environ.items() if k not in PROXY_VARIABLES}
    site = ["--site", f"https://localhost:{port}", "--ca-bundle",
            "Z:" + os.path.abspath(os.path.join(road, "ca.pem"))]
    home = f"{RULE}\n[ q ] 退出\n[ s ] 搜索\n[ 0 ] 玄幻\n[ 1 ] 都市\n{RULE}\n"
    requests.clear()
    code, out = run_settings(wine, exe, site, env)
    check(code == 0 and home in out, "--site and --ca-bundle reach the moved site")
    check([r[0] for r in requests] == ["/"], "the home page comes from the moved site")

    with tempfile.TemporaryDirectory() as folder:
        proxy = tinyproxy(folder)
        try:
            reg(wine, "add", INTERNET_SETTINGS, "/v", "ProxyEnable", "/t", "REG_DWORD", "/d", "1",
                "/f")
            reg(wine, "add", INTERNET_SETTINGS, "/v", "ProxyServer", "/t", "REG_SZ", "/d",
                f"127.0.0.1:{proxy.port}", "/f")
            reg(wine, "add", INTERNET_SETTINGS, "/v", "ProxyOverride", "/t", "REG_SZ", "/d",
                "*.example.com;10.*", "/f")
            code, out = run_settings(wine, exe, site, env)
            check(code == 0 and home in out, "the road works through the system proxy")
            check(proxy.tunnels() == [f"localhost:{port}"],
                  f"the system proxy carried the fetch: {proxy.tunnels()}")
            code, out = run_settings(wine, exe, site + ["--proxy", "none"], env)
            check(code == 0 and home in out and len(proxy.tunnels()) == 1,
                  "--proxy none goes direct past the system proxy")
            reg(wine, "add", INTERNET_SETTINGS, "/v", "ProxyOverride", "/t", "REG_SZ", "/d",
                "*.example.com;<local>", "/f")
            code, out = run_settings(wine, exe, site, env)
            check(code == 0 and home in out and len(proxy.tunnels()) == 1,
                  "a local name (\"<local>\" on the system's bypass list) goes direct")
            reg(wine, "add", INTERNET_SETTINGS, "/v", "ProxyEnable", "/t", "REG_DWORD", "/d", "0",
                "/f")
            code, out = run_settings(wine, exe, site, env)
            check(code == 0 and home in out and len(proxy.tunnels()) == 1,
                  "a system proxy that is switched off is not used")
        finally:
            proxy.stop()
            for name in ("ProxyEnable", "ProxyServer", "ProxyOverride"):
                run_windows([wine, "reg", "delete", INTERNET_SETTINGS, "/v", name, "/f"])
    if failures:
        print(out)


class serving:
    """The road's site (velmarra_road_site, its pages made by the site's page
    builders) over HTTPS on 127.0.0.1:port with the given certificate."""

    def __init__(self, site, port, cert, key):
        self.command = [site, "--port", str(port), "--cert", cert, "--key", key]

    def __enter__(self):
        requests.clear()
        self.process = subprocess.Popen(self.command, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True, encoding="utf-8")
        first = self.process.stdout.readline()
        if not first.startswith("listening "):
            self.process.kill()
            raise RuntimeError(f"the road site did not start: {first!r}")
        self.port = int(first.split()[1])

        def record():
            for line in self.process.stdout:
                fields = line.rstrip("\n").split("\t")
                fields += [""] * (5 - len(fields))
                requests.append(tuple(fields[:5]))

        self.reader = threading.Thread(target=record, daemon=True)
        self.reader.start()
        return self

    def __exit__(self, *exc):
        self.process.stdin.close()  # the site stops when its input closes
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.reader.join(timeout=10)


def untrusted_site(wine, exe):
    """A certificate that the configured CA did not sign is refused."""
    code, out = run_piped(wine, exe, ["0", "q"])
    check(code == 0, "a refused site still ends the run normally")
    check("开始读取...\n请求出错,错误信息:" in out,
          "a certificate not signed by the CA fails the fetch with the error line")
    check(f"{RULE}\n[ q ] 退出\n[ s ] 搜索\n{RULE}\n" in out,
          "the home menu then shows no categories")
    check(not requests, "no request reaches a site whose certificate is refused")
    code, out, err = run_command(wine, exe, "check")
    check(code == 1 and ("\n[失败] 安全连接:证书不受信任" in out or
                         "\n[失败] 安全连接:安全连接未能建立" in out) and
          "\n  建议:" in out and "ca-bundle" in out and "\n[跳过] 首页:" in out,
          f"check names the certificate as what fails, and ca-bundle: {code} {out!r} {err!r}")
    tls_line = next((line for line in out.split("\n") if line.startswith("[失败] 安全连接:")), "")
    check("网站证书的签发者:" in tls_line and "localhost" in tls_line.split("网站证书的签发者:")[-1],
          f"check names the untrusted certificate's issuer: {tls_line!r}")
    check(not requests, "the handshake that reads the issuer sends no request")
    if failures:
        print(out)


def engine_over_schannel(wine, build, test, variable, url, connections):
    """A test of the transfer engine over Schannel (EngineOverSchannel.test in
    velmarra_tests.exe) against the site being served, named to it by the
    environment variable `variable`; its requests must come on `connections`
    connections."""
    tests = os.path.join(build, "velmarra_tests.exe")
    env = {k: v for k, v in os.environ.items() if k not in PROXY_VARIABLES}
    env[variable] = url
    env["VELMARRA_TEST_CA"] = "Z:" + os.path.abspath(os.path.join(build, "road", "ca.pem"))
    requests.clear()
    result = run_windows([wine, tests, f"--gtest_filter=EngineOverSchannel.{test}",
                          "--gtest_brief=1"], env=env)
    out = result.stdout.decode("utf-8", "replace")
    check(result.returncode == 0 and "[  PASSED  ] 1 test." in out and "SKIPPED" not in out,
          f"the engine over Schannel: {test}")
    if failures:
        print(out)
    ports = {r[3] for r in requests}
    check(len(ports) == connections,
          f"the engine's requests come on {connections} connection(s): client ports {ports}")


def main():
    build, port, wine, site, version = sys.argv[1], int(sys.argv[2]), *sys.argv[3:6]
    road = os.path.join(build, "road")
    exe = os.path.join(build, "velmarra_road.exe")
    with serving(site, port, os.path.join(road, "server.pem"), os.path.join(road, "server.key")), \
            tempfile.TemporaryDirectory() as spy_dir:
        piped_road(wine, exe, spy_dir)
        registered_handler(wine, exe, build)
        saved_downloads(wine, exe)
        console_search(wine, exe, version)
        piped_commands(wine, exe)
        batch_over_schannel(wine, exe)
        diagnosis(wine, exe)
        console_commands(wine, exe)
        console_interrupted_save(wine, exe)
        settings_and_system_proxy(wine, os.path.join(build, "velmarra.exe"), port, road)
        engine_over_schannel(wine, build, "TrustedSite", "VELMARRA_TEST_SITE",
                             f"https://localhost:{port}", 1)
    with serving(site, port, os.path.join(road, "untrusted.pem"),
                 os.path.join(road, "untrusted.key")):
        untrusted_site(wine, exe)
        engine_over_schannel(wine, build, "UntrustedSite", "VELMARRA_TEST_UNTRUSTED_SITE",
                             f"https://localhost:{port}", 0)
    print(f"road: {len(failures)} failed" if failures else "road: all checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
