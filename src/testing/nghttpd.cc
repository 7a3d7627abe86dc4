#include "testing/nghttpd.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "testing/ports.h"

namespace velmarra::testing {

namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Starts `argv` with its output going to `log`; returns its process id. It
// is killed when this thread ends, so that a test run cut short leaves no
// server behind.
pid_t spawn(const std::vector<std::string>& argv, const std::string& log) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // Only calls that are safe after a fork.
    int in = ::open("/dev/null", O_RDONLY);
    int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || ::dup2(in, STDIN_FILENO) < 0 || ::dup2(out, STDOUT_FILENO) < 0 ||
        ::dup2(out, STDERR_FILENO) < 0 || ::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 ||
        ::getppid() != parent) {
      ::_exit(126);
    }
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  return pid;
}

// The program `name` of nghttp2: found on PATH or in the sbin folders,
// where Debian's packages put it (outside a normal user's PATH). Empty when
// missing.
std::string nghttp2_program(const char* name) {
  std::string folders;
  if (const char* path = std::getenv("PATH")) folders = path;
  folders += ":/usr/local/sbin:/usr/sbin:/sbin";
  std::istringstream list(folders);
  for (std::string folder; std::getline(list, folder, ':');) {
    if (folder.empty()) continue;
    std::string candidate = folder + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// Starts the server that `argv_for(port)` runs in a fresh temporary folder
// `*dir`, its output going to `log` there, and waits until its output says
// `listening(port)`. Neither nghttpd nor nghttpx takes port 0: another
// process may take the free port before it binds, and then it ends; this
// tries another. Sets *port and returns the process id.
pid_t start_listening(const char* name,
                      const std::function<std::vector<std::string>(int port)>& argv_for,
                      const std::function<std::string(int port)>& listening,
                      const std::string& log_name, std::string* dir, int* port) {
  std::string pattern = std::string("/tmp/velmarra-") + name + "-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  *dir = pattern;
  const std::string log = *dir + "/" + log_name;
  for (int attempt = 0; attempt < 5; ++attempt) {
    *port = free_port();
    pid_t child = spawn(argv_for(*port), log);
    const std::string said = listening(*port);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      if (read_file(log).find(said) != std::string::npos) return child;
      if (::waitpid(child, nullptr, WNOHANG) == child) {
        child = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (child > 0) {
      ::kill(child, SIGKILL);
      ::waitpid(child, nullptr, 0);
    }
  }
  std::string said = read_file(log);
  std::error_code ignored;
  std::filesystem::remove_all(*dir, ignored);
  throw std::runtime_error(std::string(name) + " did not start: " + said);
}

// Stops the server `*pid`, when still running.
void stop(pid_t* pid) {
  if (*pid > 0) {
    ::kill(*pid, SIGTERM);
    ::waitpid(*pid, nullptr, 0);
    *pid = -1;
  }
}

}  // namespace

std::string nghttpd_program() { return nghttp2_program("nghttpd"); }

std::string nghttpx_program() { return nghttp2_program("nghttpx"); }

nghttpd_server::nghttpd_server(const std::string& program, const std::string& docs,
                               const server_identity& identity) {
  pid = start_listening(
      "nghttpd",
      [&](int p) -> std::vector<std::string> {
        return {program,           "--verbose",       "--address=127.0.0.1", "--htdocs=" + docs,
                std::to_string(p), identity.key_file, identity.cert_file};
      },
      // It writes this line once its socket listens.
      [](int p) { return "listen 127.0.0.1:" + std::to_string(p) + "\n"; }, "nghttpd.log", &dir,
      &port);
}

nghttpd_server::~nghttpd_server() {
  stop_and_read_log();
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

std::string nghttpd_server::url() const { return "https://127.0.0.1:" + std::to_string(port); }

std::string nghttpd_server::stop_and_read_log() {
  stop(&pid);
  return read_file(dir + "/nghttpd.log");
}

http2_front::http2_front(const std::string& program, int backend_port,
                         const server_identity& identity) {
  pid = start_listening(
      "nghttpx",
      [&](int p) -> std::vector<std::string> {
        return {program,
                "--conf=/dev/null",
                "--single-process",
                "--no-ocsp",
                "--frontend=127.0.0.1," + std::to_string(p),
                "--backend=127.0.0.1," + std::to_string(backend_port) + ";;tls",
                "--insecure",
                "--accesslog-file=" + dir + "/access.log",
                "--accesslog-format=$remote_port $protocol_version $path $status",
                identity.key_file,
                identity.cert_file};
      },
      [](int p) { return "Listening on 127.0.0.1:" + std::to_string(p) + ","; }, "nghttpx.log",
      &dir, &port);
}

http2_front::~http2_front() {
  stop_and_read_log();
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

std::string http2_front::url() const { return "https://127.0.0.1:" + std::to_string(port); }

std::string http2_front::stop_and_read_log() {
  stop(&pid);
  return read_file(dir + "/access.log");
}

}  // namespace velmarra::testing
