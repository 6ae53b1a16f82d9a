// The installer's HTTP client against small servers of the test's own on a
// free loopback port.
#include "installer/http_client.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "installer/handshake.h"

namespace orvane::installer {
namespace {

using namespace std::chrono_literals;

// Runs a real server on its own thread for the lifetime of the object. Handlers run on the
// server's threads, not the test's, so whatever they capture must outlive this object or at least
// the last request.
class StubServer {
public:
    // Routes are registered before the port is bound, so no request can meet a server without
    // them. Because `routes` runs inside the constructor, a handler that needs the stub itself has
    // to reach it through a pointer set afterwards.
    explicit StubServer(const std::function<void(httplib::Server&)>& routes) {
        routes(server_);
        port_ = server_.bind_to_any_port("127.0.0.1");  // listening from here on
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // stop() does nothing to a server whose loop has not begun yet.
        while (!server_.is_running()) std::this_thread::sleep_for(1ms);
    }
    ~StubServer() {
        // The order matters: a handler still waiting in hang() would keep the server thread busy,
        // and join() would have to sit out the rest of its ten seconds. The thread must be joined
        // before its member is destroyed, or the program terminates.
        release();
        server_.stop();
        thread_.join();
    }
    int port() const { return port_; }

    // For handlers that hang until the test is done with them.
    void hang() {
        std::unique_lock lock(mutex_);
        // The ten seconds are a backstop for a test that never calls release(). The predicate
        // guards against spurious wake-ups and returns at once if the release came first.
        released_.wait_for(lock, 10s, [this] { return done_; });
    }
    void release() {
        std::lock_guard lock(mutex_);
        // The flag is never cleared, so later calls of hang() no longer block.
        done_ = true;
        released_.notify_all();
    }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable released_;
    bool done_ = false;
};

const std::string identity = R"({"token":")" + std::string(64, 'a') + R"(","version":"7.0.0-beta1"})";

// The redirect target would serve a perfectly valid identity. A client that followed it would
// report 200 and take the answer for an agent's, so both the status and the hit counter are
// checked.
TEST(HttpClient, RedirectIsTheAnswerItself) {
    int followed = 0;
    StubServer stub([&](httplib::Server& s) {
        s.Get("/api/boot", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("/elsewhere", 302);
        });
        s.Get("/elsewhere", [&](const httplib::Request&, httplib::Response& res) {
            ++followed;
            res.set_content(identity, "application/json");
        });
    });
    auto reply = makeHttpClient("127.0.0.1", stub.port(), 1200ms)->get("/api/boot", 4096);
    ASSERT_TRUE(reply) << reply.error().message();
    EXPECT_EQ(reply->status, 302);
    EXPECT_EQ(followed, 0);
}

TEST(HttpClient, ReadsTheBodyOnlyUpToTheLimit) {
    std::string big(100000, 'x');
    // A repeating alphabet instead of one letter makes a body that is shifted or has a gap differ
    // from the expected prefix.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
    StubServer stub([&](httplib::Server& s) {
        s.Get("/big", [&](const httplib::Request&, httplib::Response& res) { res.set_content(big, "text/plain"); });
        s.Get("/exact", [&](const httplib::Request&, httplib::Response& res) {
            res.set_content(big.substr(0, 4096), "text/plain");
        });
        s.Get("/chunked", [&](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("text/plain", [&](size_t offset, httplib::DataSink& sink) {
                // Pieces of 1000 bytes do not line up with the limit: 4096 falls inside the fifth
                // piece, so the client has to cut within a chunk. The comma expression ends the
                // stream and then reports success to the server.
                if (offset >= big.size()) return sink.done(), true;
                return sink.write(big.data() + offset, 1000);
            });
        });
        s.Post("/quit", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"ok":true})", "application/json");
        });
    });
    auto client = makeHttpClient("127.0.0.1", stub.port(), 1200ms);
    // Stopping at the limit is a normal reply with its status, not an error. The rows cover bodies
    // longer than the limit, a body of exactly the limit, a body without a declared length, and a
    // limit of 0, which yields an empty body.
    struct Case {
        std::string path;
        size_t limit;
        std::string want;
    } cases[] = {
        {"/big", 4096, big.substr(0, 4096)},
        {"/big", 1024, big.substr(0, 1024)},
        {"/exact", 4096, big.substr(0, 4096)},
        {"/chunked", 4096, big.substr(0, 4096)},
        {"/big", 0, ""},
    };
    for (const auto& c : cases) {
        auto reply = client->get(c.path, c.limit);
        ASSERT_TRUE(reply) << c.path << ": " << reply.error().message();
        EXPECT_EQ(reply->status, 200) << c.path;
        EXPECT_EQ(reply->body, c.want) << c.path << " " << c.limit;
    }
    // The same limit of 0 works for POST: the server does send a body, and the caller gets just
    // the status.
    auto quit = client->post("/quit", "{}", {}, 0);
    ASSERT_TRUE(quit) << quit.error().message();
    EXPECT_EQ(quit->status, 200);
}

// A 403 is a reply, not a transport error, so the caller can read the status. The Host value must
// include the port, and the two headers checked last, which browsers add to their requests, must
// be absent.
TEST(HttpClient, PostCarriesItsHeadersAndBody) {
    httplib::Request seen;
    StubServer stub([&](httplib::Server& s) {
        s.Post("/api/quit", [&](const httplib::Request& req, httplib::Response& res) {
            // The request is copied because the server's own object does not outlive the handler.
            seen = req;
            res.status = 403;
        });
    });
    auto reply = makeHttpClient("127.0.0.1", stub.port(), 1200ms)
                     ->post("/api/quit", "{}",
                            {{"X-Macro-Token", std::string(64, 'b')}, {"Content-Type", "application/json"}}, 0);
    ASSERT_TRUE(reply) << reply.error().message();
    EXPECT_EQ(reply->status, 403);
    EXPECT_EQ(seen.body, "{}");
    EXPECT_EQ(seen.get_header_value("X-Macro-Token"), std::string(64, 'b'));
    EXPECT_EQ(seen.get_header_value("Content-Type"), "application/json");
    EXPECT_EQ(seen.get_header_value("Host"), "127.0.0.1:" + std::to_string(stub.port()));
    EXPECT_FALSE(seen.has_header("Origin"));
    EXPECT_FALSE(seen.has_header("Sec-Fetch-Site"));
}

TEST(HttpClient, NothingListeningIsAnError) {
    int port = 0;
    {
        // The short-lived stub yields a port number that was free a moment ago and is closed again
        // when the scope ends, so the connection should be refused.
        StubServer gone([](httplib::Server&) {});
        port = gone.port();
    }
    auto reply = makeHttpClient("127.0.0.1", port, 1200ms)->get("/api/boot", 4096);
    ASSERT_FALSE(reply);
    // rfind with position 0 is a "starts with" test. The message must begin with method and URL;
    // the reason after the colon is left open.
    EXPECT_EQ(reply.error().message().rfind("GET http://127.0.0.1:" + std::to_string(port) + "/api/boot: ", 0),
              0u)
        << reply.error().message();
}

TEST(HttpClient, ASilentServerRunsIntoTheTimeOut) {
    // The handler needs the stub to hang on, but is registered while the stub is still being
    // constructed. The pointer is set before the first request is sent.
    StubServer* self = nullptr;
    StubServer stub([&](httplib::Server& s) {
        s.Get("/api/boot", [&](const httplib::Request&, httplib::Response&) { self->hang(); });
    });
    self = &stub;
    // No status line arrives within 250 ms, while the handler would hold the request for up to ten
    // seconds. Without any header this is an error, unlike the servers in the next test.
    auto reply = makeHttpClient("127.0.0.1", stub.port(), 250ms)->get("/api/boot", 4096);
    ASSERT_FALSE(reply);
    EXPECT_NE(reply.error().message().find("timed out"), std::string::npos) << reply.error().message();
    stub.release();
}

// A server whose status line and headers arrived is there, whatever its body
// does next: the reply holds the bytes that came.
TEST(HttpClient, AnAnswerThatBeganIsAnAnswer) {
    const std::string part = R"({"token":")";
    StubServer* self = nullptr;
    // Promises 100 bytes, sends `part`, then hangs (stalled) or drops the connection (broken).
    auto promise = [&](bool stall) {
        // `stall` is copied because promise() has returned when the handler runs; `part` and
        // `self` are locals of the test and can be captured by reference.
        return [&, stall](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(100, "application/json",
                                     [&, stall](size_t offset, size_t, httplib::DataSink& sink) {
                                         // The first call delivers 10 of the promised 100 bytes.
                                         // The next call starts at offset 10 and returns false,
                                         // which makes the server give up the connection, for the
                                         // stalled route only after the hang.
                                         if (offset == 0) return sink.write(part.data(), part.size());
                                         if (stall) self->hang();
                                         return false;
                                     });
        };
    };
    StubServer stub([&](httplib::Server& s) {
        s.Get("/stalled", promise(true));
        s.Get("/broken", promise(false));
        s.Get("/trickle", [&](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("text/plain", [&](size_t, httplib::DataSink& sink) {
                // A byte every 50 ms keeps the line active, so a 250 ms time-out that started anew
                // with each byte would not fire. Reaching the limit of 4096 bytes would take over
                // 200 seconds.
                std::this_thread::sleep_for(50ms);
                return sink.write("x", 1);
            });
        });
    });
    self = &stub;
    auto client = makeHttpClient("127.0.0.1", stub.port(), 250ms);
    struct Case {
        const char* path;
        std::string bodyStart;
    } cases[] = {{"/stalled", part}, {"/broken", part}, {"/trickle", "x"}};
    for (const auto& c : cases) {
        auto reply = client->get(c.path, 4096);
        ASSERT_TRUE(reply) << c.path << ": " << reply.error().message();
        EXPECT_EQ(reply->status, 200) << c.path;
        // Just the beginning is compared, because the number of bytes that trickle in depends on
        // timing.
        EXPECT_TRUE(reply->body.starts_with(c.bodyStart)) << c.path << ": " << reply->body;
    }
    stub.release();
}

// Such a server on the agent's port is a foreign program: the installer stops
// with the port message instead of going on as if the port were free.
TEST(HttpClient, AStalledServerOnThePortIsNotAFreePort) {
    StubServer* self = nullptr;
    int quits = 0;
    StubServer stub([&](httplib::Server& s) {
        s.Get("/api/boot", [&](const httplib::Request&, httplib::Response& res) {
            // The headers promise 4096 bytes and not one is sent. The client therefore returns a
            // reply with an empty body, which is no identity, and the handshake reports the port
            // as taken.
            res.set_content_provider(4096, "application/json", [&](size_t, size_t, httplib::DataSink&) {
                self->hang();
                return false;
            });
        });
        s.Post("/api/quit", [&](const httplib::Request&, httplib::Response&) { ++quits; });
    });
    self = &stub;
    auto client = makeHttpClient("127.0.0.1", stub.port(), 250ms);
    Status err = stopPreviousVersion(*client, [](auto) {});
    ASSERT_TRUE(err);
    EXPECT_EQ(err->message(), portTakenMessage);
    stub.release();
    EXPECT_EQ(quits, 0);
}

// A line break would end the header and let the rest of the value become a header of its own. NUL
// and DEL are refused too, while a tab and bytes beyond ASCII pass.
TEST(HttpClient, HeaderValuesMustNotBreakTheHeader) {
    EXPECT_TRUE(validHeaderValue(std::string(64, 'a')));
    EXPECT_TRUE(validHeaderValue("a\tb"));
    EXPECT_TRUE(validHeaderValue("토큰"));
    EXPECT_FALSE(validHeaderValue("a\r\nX-Other: 1"));
    EXPECT_FALSE(validHeaderValue("a\nb"));
    // The explicit length keeps the NUL and the "b" after it; built from the bare literal, the
    // string would end at "a".
    EXPECT_FALSE(validHeaderValue(std::string("a\0b", 3)));
    EXPECT_FALSE(validHeaderValue("a\x7f"));
}

}  // namespace
}  // namespace orvane::installer
