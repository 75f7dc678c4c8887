/*
 * A single process-wide instance spawns smtp-sink the first time Instance is called, then tries to
 * connect until the sink answers, and stops the child again in its destructor at program exit.
 * Callers check Ready before using Port. Ready stays false when the spawn fails or when none of
 * the 100 connection attempts succeeds.
 */
#pragma once
// postfix's smtp-sink on a free port of 127.0.0.1, for the whole run of a benchmark program. The
// port lies below 32768, the highest an e-mail device accepts.

#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "mail/transport/WSocket.h"

extern char** environ;

class SmtpSink {
public:
    static SmtpSink& Instance() {
        static SmtpSink sink;
        return sink;
    }
    std::uint16_t Port() const { return m_port; }
    bool Ready() const { return m_ready; }
    ~SmtpSink() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

private:
    SmtpSink() {
        m_port = FreePort();
        std::vector<std::string> args = {"/usr/sbin/smtp-sink"};
        // As root, smtp-sink is given -u nobody so that it runs as that user.
        if (::getuid() == 0) args.insert(args.end(), {"-u", "nobody"});
        args.push_back("127.0.0.1:" + std::to_string(m_port));
        // This is smtp-sink's listen backlog, the argument that follows the address.
        args.push_back("256");
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // When the spawn fails, m_pid is left at 0, so the destructor signals nothing; the probe
        // loop then never connects and Ready stays false.
        if (::posix_spawn(&m_pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) m_pid = 0;
        for (int i = 0; i < 100; ++i) {  // until it listens
            CWSocket socket;
            socket.Create();
            try {
                // A successful connect means the sink is listening; a refused one throws, and the
                // loop waits 20 ms before the next try.
                socket.Connect(u"127.0.0.1", m_port, 1000);
                m_ready = true;
                return;
            } catch (const CWSocketException&) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
    }

    // Tries up to 200 random ports from 20000 to 32767 on loopback and returns the first one that
    // a probe socket can bind, or 0 if every try fails.
    static std::uint16_t FreePort() {
        std::mt19937 random(std::random_device{}());
        std::uniform_int_distribution<int> ports(20000, 32767);
        for (int attempt = 0; attempt < 200; ++attempt) {
            const auto port = static_cast<std::uint16_t>(ports(random));
            const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(port);
            const bool free = ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
            ::close(probe);
            if (free) return port;
        }
        return 0;
    }

    pid_t m_pid = 0;
    std::uint16_t m_port = 0;
    bool m_ready = false;
};
