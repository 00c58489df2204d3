/*
 * Runs nginx as a child process on a loopback port chosen in advance, with a generated
 * configuration whose pid file, logs and temporary folders all live in a fresh folder under TMPDIR
 * (or /tmp). start() writes that configuration, spawns the program and polls until the port
 * accepts connections or the child exits. The destructor stops the process and removes the folder.
 */
#include "tests/support/nginx_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/sandbox.h"
#include "tests/support/wait_for.h"

extern char** environ;

namespace test_support {
namespace {

// A port that was free a moment ago (nginx binds it right after).
int free_port() {
    // Binding with port 0 lets the kernel pick a free loopback port, which getsockname reads back.
    // The socket closes at once, so the port is only likely to stay free until nginx binds it. Any
    // failure returns 0.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

bool accepts_connections(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

// The first executable of the two fixed paths wins; otherwise the bare name is returned, which
// posix_spawnp resolves through PATH.
std::string nginx_program() {
    for (const char* path : {"/usr/sbin/nginx", "/usr/local/sbin/nginx"}) {
        if (::access(path, X_OK) == 0)
            return path;
    }
    return "nginx";  // looked up in PATH
}

}  // namespace

std::unique_ptr<NginxServer> NginxServer::start(const std::string& root, std::string& why) {
    std::unique_ptr<NginxServer> server(new NginxServer);
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/pictrawl-nginx-XXXXXX";
    // mkdtemp fills in the XXXXXX in place. On failure folder_ is still empty, so the destructor
    // removes nothing.
    if (::mkdtemp(folder.data()) == nullptr) {
        why = "no temporary folder";
        return nullptr;
    }
    server->folder_ = folder;
    server->port_ = free_port();

    std::ostringstream conf;
    conf << "daemon off;\n"
         << "worker_processes 1;\n"
         << "pid " << folder << "/nginx.pid;\n"
         << "error_log " << folder << "/error.log;\n";
    // Workers of a root master run as another user, who must reach the files.
    if (::geteuid() == 0) {
        if (const passwd* me = ::getpwuid(0))
            conf << "user " << me->pw_name << ";\n";
    }
    conf << "events { worker_connections 64; }\n"
         << "http {\n"
         << "  log_format ranges '$http_range';\n"
         << "  access_log " << folder << "/access.log ranges;\n";
    // Keeps nginx's temporary folders inside the owned folder instead of its built-in locations,
    // which a test run may not be able to write.
    for (const char* kind : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
        conf << "  " << kind << "_temp_path " << folder << "/" << kind << ";\n";
    conf << "  server {\n"
         << "    listen 127.0.0.1:" << server->port_ << ";\n"
         << "    root " << root << ";\n"
         << "  }\n"
         << "}\n";
    write_whole_file(folder + "/nginx.conf", conf.str());

    const std::string program = nginx_program();
    const std::string conf_path = folder + "/nginx.conf";
    const std::string error_log = folder + "/error.log";
    // -p sets the prefix to the folder. -e sends errors logged before the configuration is read to
    // the same log that start() reports on failure.
    std::vector<std::string> args = {program, "-p", folder + "/", "-c", conf_path, "-e", error_log};
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (::posix_spawnp(&server->pid_, program.c_str(), nullptr, nullptr, argv.data(), environ) !=
        0) {
        server->pid_ = -1;
        why = "nginx is not installed";
        return nullptr;
    }
    bool exited = false;
    // Stops when the child has ended (reaping it) or when the port accepts a connection.
    const bool up = wait_for([&] {
        int status = 0;
        if (::waitpid(server->pid_, &status, WNOHANG) == server->pid_) {
            exited = true;
            return true;
        }
        return accepts_connections(server->port_);
    });
    if (exited || !up) {
        // An exited child is already reaped, so pid_ is cleared to keep the destructor from
        // signalling it. Returning nullptr destroys server, and its destructor stops a child that
        // is still running.
        if (exited)
            server->pid_ = -1;
        why = "nginx did not come up: " + read_whole_file(error_log);
        return nullptr;
    }
    return server;
}

NginxServer::~NginxServer() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);  // fast shutdown: the master ends its worker too
        int status = 0;
        const bool ended = wait_for([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; },
                                    std::chrono::seconds(20));
        // If the child has not exited after 20 seconds, SIGKILL and a blocking waitpid make sure
        // it is gone and reaped.
        if (!ended) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
    }
    if (!folder_.empty()) {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(folder_, ec);
    }
}

std::string NginxServer::url(std::string_view target) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(target);
}

std::vector<std::string> NginxServer::ranges() const {
    std::vector<std::string> out;
    std::ifstream in(folder_ + "/access.log");
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

}  // namespace test_support
