// check_update against a local HTTPS server whose certificate comes from a test CA:
// the answers 200 and 204, a redirect, an oversized body and a server that stalls.
#include "updates/check_update.h"

#include <arpa/inet.h>
#include <csignal>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include "core/json_write.h"
#include "support/temp_dir.h"
#include "update_fixture.h"

namespace qn {
namespace {

// A CA and a certificate for localhost signed by it, made once per run.
struct Certificates {
  // Must stay the first member: the paths below are built from it, and members are initialised in
  // the order of declaration.
  test::TempDir dir;
  std::string ca = dir / "ca.pem";
  std::string cert = dir / "server.pem";
  std::string key = dir / "server.key";
  Certificates() {
    std::string d = dir.path();
    // Four steps joined by `&&`, so a failure stops the rest: a self-signed CA, a server key with
    // its signing request, a file of alternative names, and the server certificate signed by the
    // CA. The alternative names matter because TLS clients match the host against them, and the
    // requests go to localhost.
    test::run_command("cd '" + d + "' && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes "
                      "-keyout ca.key -out ca.pem -days 2 -subj '/CN=Quillnest Test CA' 2>/dev/null && "
                      "openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout server.key "
                      "-out server.csr -subj '/CN=localhost' 2>/dev/null && "
                      "printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\\n' > ext.cnf && "
                      "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 "
                      "-extfile ext.cnf -out server.pem 2>/dev/null");
  }
};

// Created on the first call and shared by all servers of the run; the folder with the keys is
// removed when the static is destroyed at exit.
const Certificates& certificates() {
  static Certificates certs;
  return certs;
}

// Answers every request with what `respond` writes; counts requests and remembers the
// last request's head.
class HttpsServer {
 public:
  using Respond = std::function<void(SSL*)>;

  // The thread starts last, when the TLS context, the listening socket and the port are set and
  // all members are initialised. Since the socket already listens, a client may connect as soon as
  // the constructor returns; it waits in the queue until `serve` accepts it.
  explicit HttpsServer(Respond respond) : respond_(std::move(respond)) {
    ::signal(SIGPIPE, SIG_IGN);  // a client that gave up must not end the test
    ctx_ = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate_chain_file(ctx_, certificates().cert.c_str());
    SSL_CTX_use_PrivateKey_file(ctx_, certificates().key.c_str(), SSL_FILETYPE_PEM);
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays zero, so the system picks a free one; `getsockname` then reports which, for
    // use in the request's address.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listener_, 8);
    socklen_t len = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
  }

  // The order matters. The flag ends the loop after a request in progress, shutting down the
  // listener wakes a blocked `accept4`, and the context is freed only after the join because
  // `serve` makes its connections from it.
  ~HttpsServer() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    thread_.join();
    SSL_CTX_free(ctx_);
  }

  // The address says localhost, a name in the certificate, and the CA file is the test's own, so
  // with this request the TLS check can succeed.
  FeedRequest request(long timeout_ms = 5000) const {
    return FeedRequest{"https://localhost:" + std::to_string(port_) + "/updates/latest.json", certificates().ca,
                       timeout_ms};
  }
  int requests() const { return requests_; }
  // Returns a copy made under the lock, because the server thread replaces the text with each
  // request.
  std::string last_head() const {
    std::lock_guard lock(mutex_);
    return head_;
  }

 private:
  // Handles one connection at a time on the server's thread, so a slow `respond_` holds up the
  // next client and the destructor. Only a connection whose handshake succeeds is counted.
  void serve() {
    while (!stopping_) {
      int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) return;
      timeval limit{5, 0};  // a client that went away never holds the server up for long
      ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
      ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
      SSL* ssl = SSL_new(ctx_);
      SSL_set_fd(ssl, fd);
      if (SSL_accept(ssl) == 1) {
        std::string head;
        char buf[4096];
        // The whole text gathered so far is searched, so an end marker split between two reads is
        // still found. A closed connection or the receive limit ends the loop with a partial head.
        while (head.find("\r\n\r\n") == std::string::npos) {
          int n = SSL_read(ssl, buf, sizeof buf);
          if (n <= 0) break;
          head.append(buf, static_cast<std::size_t>(n));
        }
        {
          std::lock_guard lock(mutex_);
          head_ = head;
        }
        // Head and counter are updated before the answer is sent, so a client that has its answer
        // finds both up to date.
        ++requests_;
        respond_(ssl);
        SSL_shutdown(ssl);
      }
      SSL_free(ssl);
      ::close(fd);
    }
  }

  Respond respond_;
  SSL_CTX* ctx_ = nullptr;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> requests_{0};
  mutable std::mutex mutex_;
  std::string head_;
};

// Sends the rest after a partial write. An error just ends it, as a client may hang up early, for
// example on a body that is too large.
void write_all(SSL* ssl, std::string_view data) {
  while (!data.empty()) {
    int n = SSL_write(ssl, data.data(), static_cast<int>(data.size()));
    if (n <= 0) return;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

// The lambda captures copies, so it can outlive the arguments. Content-Length follows the body's
// real size. `extra_headers` needs its own line ending, because the blank line that closes the
// head is added straight after it.
HttpsServer::Respond answer(std::string status, std::string body, std::string extra_headers = "") {
  return [=](SSL* ssl) {
    write_all(ssl, "HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\nContent-Length: " +
                       std::to_string(body.size()) + "\r\nConnection: close\r\n" + extra_headers + "\r\n" + body);
  };
}

// A release answer with a well-formed signature, made once over a three-byte file and reused for
// each version. The signature goes through the JSON writer to be quoted and escaped, while the
// version is inserted as it stands.
std::string feed_body(std::string_view version) {
  static test::TempDir dir;
  static std::string signature = [] {
    test::write_file(dir / "pkg", "pkg");
    return test::sign_file(test::signing_key(), dir / "pkg");
  }();
  std::string sig;
  append_json_string(sig, signature);
  return "{\"version\":\"" + std::string(version) + "\",\"notes\":{\"zh-Hant\":\"修正\",\"en\":\"Fixes\"},\"signature\":" +
         sig + "}";
}

// An outer dereference reaches the guard and a second one the optional release. A lock that cannot
// be taken and an empty slot both come out as nullopt.
std::optional<std::string> pending_version(PendingUpdate& pending) {
  auto guard = pending.release.lock();
  if (!guard || !**guard) return std::nullopt;
  return (**guard)->version;
}

TEST(CheckUpdate, OfferedReleaseIsKeptAndA204ForgetsIt) {
  PendingUpdate pending;
  {
    HttpsServer server(answer("200 OK", feed_body("1.1.0")));
    auto checked = check_update(pending, server.request());
    ASSERT_TRUE(checked) << checked.error();
    EXPECT_EQ(*checked, R"({"version":"1.1.0","notes":{"zh-Hant":"修正","en":"Fixes"}})");
    EXPECT_EQ(pending_version(pending), "1.1.0");
    EXPECT_NE(server.last_head().find("GET /updates/latest.json HTTP/1.1\r\n"), std::string::npos);
    EXPECT_NE(server.last_head().find("\r\nAccept: application/json\r\n"), std::string::npos);
  }
  {
    HttpsServer server([](SSL* ssl) { write_all(ssl, "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n"); });
    // "null" is the successful answer for no update; the fallback text keeps an error from looking
    // like it.
    EXPECT_EQ(check_update(pending, server.request()).value_or("(failed)"), "null");
    EXPECT_EQ(pending_version(pending), std::nullopt);
  }
}

TEST(CheckUpdate, FailuresLeaveThePendingReleaseAlone) {
  PendingUpdate pending;
  {
    HttpsServer server(answer("200 OK", feed_body("1.1.0")));
    ASSERT_TRUE(check_update(pending, server.request()));
  }
  std::string at_limit = feed_body("1.0.0");
  // Trailing spaces are valid JSON whitespace, so the body grows to exactly 32,768 bytes without
  // changing its meaning. The case with one more space has 32,769 and must fail.
  at_limit += std::string(32768 - at_limit.size(), ' ');
  struct Case {
    std::string_view name;
    HttpsServer::Respond respond;
    std::string_view key;
    // One request shows that a redirect is not followed: the "moved" case points back at the same
    // server, where following it would count a second.
    int requests;
  } cases[] = {
      {"redirect", answer("302 Found", "{}", "Location: https://localhost:1/elsewhere\r\n"), "network", 1},
      {"moved", answer("301 Moved Permanently", "", "Location: /other\r\n"), "network", 1},
      {"server error", answer("500 Internal Server Error", "oops"), "network", 1},
      {"over the limit", answer("200 OK", at_limit + " "), "feed", 1},
      {"not a release", answer("200 OK", "{\"version\":1}"), "feed", 1},
      {"unsigned", answer("200 OK", R"({"version":"1.2.0","notes":{"zh-Hant":"z","en":"e"}})"), "signature", 1},
  };
  for (const auto& c : cases) {
    // Each case has a fresh server, so its count starts at zero, while the pending release is
    // shared and must survive all of them.
    HttpsServer server(c.respond);
    EXPECT_EQ(test::error_of(check_update(pending, server.request())), c.key) << c.name;
    EXPECT_EQ(server.requests(), c.requests) << c.name;
    EXPECT_EQ(pending_version(pending), "1.1.0") << c.name;
  }
  // Exactly at the limit the body is read (and not offered: it is older).
  HttpsServer server(answer("200 OK", at_limit));
  EXPECT_EQ(check_update(pending, server.request()).value_or("(failed)"), "null");
}

TEST(CheckUpdate, NetworkFailures) {
  PendingUpdate pending;
  // A server that stalls in the middle of the body: only the time limit ends the call.
  {
    std::atomic<bool> released{false};
    HttpsServer server([&released](SSL* ssl) {
      write_all(ssl, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n{\"version\":");
      // Sends a few of the 1,000 promised bytes and then waits up to 2,000 times 10 ms, or 20
      // seconds, far beyond the client's 300 ms. Setting `released` ends the wait early, so the
      // server's destructor does not sit through it.
      for (int i = 0; i < 2000 && !released; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    EXPECT_EQ(test::error_of(check_update(pending, server.request(300))), "network");
    released = true;
  }
  // A certificate that the system does not trust, and a scheme other than https.
  {
    HttpsServer server(answer("200 OK", feed_body("1.1.0")));
    FeedRequest untrusted = server.request();
    untrusted.ca_file = "/nonexistent/ca.pem";
    EXPECT_EQ(test::error_of(check_update(pending, untrusted)), "network");
    FeedRequest plain = server.request();
    // Replaces the five characters of "https" and leaves the rest, so only the scheme differs from
    // a request that works.
    plain.url.replace(0, 5, "http");
    EXPECT_EQ(test::error_of(check_update(pending, plain)), "network");
  }
  EXPECT_EQ(pending_version(pending), std::nullopt);
  auto poisoned = std::make_unique<PendingUpdate>();
  try {
    // The exception destroys the guard while the stack unwinds, which leaves the lock poisoned;
    // the check below must then answer "busy" though the server offers a good release.
    auto guard = poisoned->release.lock();
    throw 1;
  } catch (int) {
  }
  HttpsServer server(answer("200 OK", feed_body("1.1.0")));
  EXPECT_EQ(test::error_of(check_update(*poisoned, server.request())), "busy");
}

}  // namespace
}  // namespace qn
