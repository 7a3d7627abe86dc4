#!/usr/bin/env python3
"""Checks the Windows zip that scripts/package makes, under Wine.

Usage: test-package-windows.py ZIP VERSION SOURCE_DIR LIBRARIES_PREFIX

The zip is unpacked into an empty folder. Checked: its entries (one folder,
velmarra-VERSION-windows-x64, with the files in it, so that unpacking it
"here" scatters nothing), the three
texts (UTF-8 with a byte order mark and CRLF line ends, for Notepad; the
guide made from docs/guide.zh.md; every setting present in the example
velmarra.ini and commented out; the notices naming every library linked into
velmarra.exe, each with its licence text), that velmarra.exe names no folder
of the machine that built it (the sources, or the cache of the libraries
built for it beside LIBRARIES_PREFIX), and, run by
Wine from another folder: `velmarra.exe --version`, the start menu with the
example velmarra.ini beside it, and, with the ini's `site` line switched on,
a fetch of the home page from the site it names, a small HTTPS site on
loopback. Wine is set up by scripts/lib/wine.sh, as for scripts/test-windows.
"""

import os
import re
import subprocess
import sys
import tempfile
import zipfile

# The HTTPS site and the checks of the Windows road test.
import windows_road as road
from windows_road import check

HERE = os.path.dirname(os.path.abspath(__file__))
SETTINGS = ("site", "ca-bundle", "proxy", "download-dir", "parallel", "wait", "encoding", "epub",
            "chapter-pattern")
TEXTS = ("使用说明.txt", "velmarra.ini", "THIRD-PARTY-NOTICES.txt")
# What is linked into velmarra.exe, as its notices name it, and words of
# its licence text or copyright notice.
LINKED = (
    ("curl", "COPYRIGHT AND PERMISSION NOTICE"),
    ("libxml2", "Daniel Veillard"),
    ("utf8proc", "Jan Behrens"),
    ("zlib", "Jean-loup Gailly and Mark Adler"),
    ("brotli", "the Brotli Authors"),
    ("zstd", "Meta Platforms"),
    ("nghttp2", "Tatsuhiro Tsujikawa"),
    ("libzip", "Dieter Baron and Thomas Klausner"),
    ("pcre2", "University of Cambridge"),
    ("CLI11", "University of Cincinnati"),
    ("nlohmann-json", "Niels Lohmann"),
    ("GCC runtime libraries", "GCC RUNTIME LIBRARY EXCEPTION"),
    ("MinGW-w64 runtime", "winpthreads"),
)


def wine_environment():
    """Wine's paths and environment from scripts/lib/wine.sh, which also makes
    the prefix; no setting of this machine's reaches the program."""
    out = subprocess.run(["bash", os.path.join(HERE, "lib", "wine.sh")], check=True,
                         stdout=subprocess.PIPE).stdout.decode()
    wine, wineserver, *entries = out.split("\0")[:-1]
    env = dict(os.environ)
    for entry in entries:
        name, is_set, value = entry.partition("=")
        if is_set:
            env[name] = value
        else:
            env.pop(name, None)
    for name in ("VELMARRA_SITE", "VELMARRA_CA_BUNDLE", "VELMARRA_PROXY",
                 "VELMARRA_DOWNLOAD_DIR", "VELMARRA_ENCODING", "VELMARRA_EPUB",
                 "VELMARRA_CHAPTER_PATTERN", "VELMARRA_SETTINGS", "https_proxy", "http_proxy",
                 "all_proxy", "HTTPS_PROXY"):
        env.pop(name, None)
    return wine, wineserver, env


def run(wine, env, exe, args, commands, cwd):
    result = subprocess.run([wine, exe, *args], input="".join(c + "\n" for c in commands).encode(),
                            capture_output=True, timeout=120, env=env, cwd=cwd)
    return result.returncode, result.stdout.decode("utf-8", "replace")


def check_texts(folder, source):
    for name in TEXTS:
        data = open(os.path.join(folder, name), "rb").read()
        check(data.startswith(b"\xef\xbb\xbf"), f"{name} starts with a UTF-8 byte order mark")
        check(data.endswith(b"\r\n") and data.count(b"\n") == data.count(b"\r\n"),
              f"{name} has CRLF line ends only")
        try:
            data.decode("utf-8")
            check(True, f"{name} is UTF-8")
        except UnicodeDecodeError:
            check(False, f"{name} is UTF-8")
    lines = open(os.path.join(folder, "velmarra.ini"), encoding="utf-8-sig").read().splitlines()
    for key in SETTINGS:
        check(any(line.startswith(f"# {key} = ") for line in lines),
              f"velmarra.ini has `{key}`, commented out")
    check(all(line == "" or line[0] in "#;" for line in lines),
          "velmarra.ini sets nothing as shipped")

    # The guide: every heading of its source, in order, as a line of its own.
    guide = open(os.path.join(folder, "使用说明.txt"), encoding="utf-8-sig").read().splitlines()
    with open(os.path.join(source, "docs", "guide.zh.md"), encoding="utf-8") as f:
        headings = [line.lstrip("#").strip() for line in f if line.startswith("#")]
    found = [line for line in guide if line in headings]
    check(len(headings) > 5 and found == headings,
          f"使用说明.txt has the {len(headings)} headings of docs/guide.zh.md: {found}")
    check(not any(re.search("@[A-Z_]+@", line) or line.startswith("#") for line in guide),
          "使用说明.txt has no Markdown heading marks and no @NAME@ left")

    # The notices: a section of each linked library, with its version and
    # its licence.
    notices = open(os.path.join(folder, "THIRD-PARTY-NOTICES.txt"), encoding="utf-8-sig").read()
    # Each library: a heading between two rules ("NAME VERSION", where from),
    # then its texts up to the next rule.
    parts = notices.split("=" * 78 + "\n")
    sections = {head.split("\n", 1)[0]: body for head, body in zip(parts[1::2], parts[2::2])}
    for name, words in LINKED:
        titles = [t for t in sections if t.startswith(name + " ")]
        text = "".join(sections[t] for t in titles)
        check(len(titles) == 1 and any(c.isdigit() for c in titles[0]) and words in text,
              f"THIRD-PARTY-NOTICES.txt: {titles or name} with its licence ({words!r})")


def make_certs(folder):
    """A CA and a certificate for DNS:localhost from it (Schannel matches names
    only), made by scripts/lib/certs.sh in folder."""
    subprocess.run(["bash", os.path.join(HERE, "lib", "certs.sh"), "--rsa", folder,
                    "Velmarra package test CA", "localhost"], check=True)
    return tuple(os.path.join(folder, name) for name in ("ca.pem", "server.pem", "server.key"))


def main():
    zip_path, version, source, libraries = sys.argv[1:]
    wine, wineserver, env = wine_environment()
    with tempfile.TemporaryDirectory() as tmp:
        unpacked = os.path.join(tmp, "unpacked")
        elsewhere = os.path.join(tmp, "elsewhere")
        os.makedirs(elsewhere)
        top = f"velmarra-{version}-windows-x64"
        with zipfile.ZipFile(zip_path) as z:
            names = z.namelist()
            check(sorted(names) == sorted([f"{top}/", *(f"{top}/{name}" for name in
                                                        ("velmarra.exe", *TEXTS))]),
                  f"the zip holds one folder {top}/ with velmarra.exe, {', '.join(TEXTS)}: {names}")
            z.extractall(unpacked)
        check(os.listdir(unpacked) == [top], f"unpacked, the zip makes {top} alone: "
              f"{os.listdir(unpacked)}")
        folder = os.path.join(unpacked, top)
        if not os.path.isfile(os.path.join(folder, "velmarra.exe")):
            print("Windows zip: its files are not where a user looks for them; checks stopped")
            return 1
        check_texts(folder, source)
        exe = os.path.join(folder, "velmarra.exe")
        binary = open(exe, "rb").read()
        check(source.encode() not in binary, "velmarra.exe holds no path of the source folder")
        cache = os.path.dirname(os.path.abspath(libraries)) if libraries else ""
        check(cache != "" and cache.encode() not in binary,
              f"velmarra.exe holds no path of the libraries' cache folder {cache or '(unknown)'}")

        code, out = run(wine, env, exe, ["--version"], [], elsewhere)
        check(code == 0 and out.split("\n")[0] == f"Velmarra小说下载器 v{version}",
              f"velmarra.exe --version: {out.splitlines()[:1]}")

        # The start menu, with the example settings file beside the program.
        blank = "\n" * 41
        start_menu = road.start_menu(version)
        code, out = run(wine, env, exe, [], ["q", ""], elsewhere)
        check(code == 0 and out == f"{blank}{start_menu}{blank}拜拜~ (:3[▓▓▓] (按任意键退出)",
              "the start menu, then \"q\"")
        if code != 0 or start_menu not in out:
            print(out)

        # The site line of the example settings switched on: the program
        # fetches its home page from there.
        ca, cert, key = make_certs(os.path.join(tmp, "certs"))
        road_site = os.path.join(HERE, "..", "build", "velmarra_road_site")
        with road.serving(road_site, 0, cert, key) as site:
            port = site.port
            ini = os.path.join(folder, "velmarra.ini")
            with open(ini, encoding="utf-8", newline="") as f:
                text = f.read()
            lines = text.split("\r\n")
            lines = [f"site = https://localhost:{port}" if line.startswith("# site = ") else line
                     for line in lines]
            with open(ini, "w", encoding="utf-8", newline="") as f:
                f.write("\r\n".join(lines))
            code, out = run(wine, env, exe, ["--ca-bundle", "Z:" + ca], ["0", "q"], elsewhere)
            paths = [r[0] for r in road.requests]
            check(paths == ["/"], f"the site named in velmarra.ini gets the home page request: {paths}")
            check(f"{road.RULE}\n[ q ] 退出\n[ s ] 搜索\n[ 0 ] 玄幻\n[ 1 ] 都市\n{road.RULE}\n" in out,
                  "the home menu lists that site's categories")
            check(code == 0 and out.endswith("再见~\n"), "\"q\" there says goodbye, exit status 0")
            if code != 0 or paths != ["/"]:
                print(out)
    subprocess.run([wineserver, "-k"], env=env, capture_output=True)
    print(f"Windows zip: {len(road.failures)} failed" if road.failures
          else "Windows zip: all checks passed")
    return 1 if road.failures else 0


if __name__ == "__main__":
    sys.exit(main())
