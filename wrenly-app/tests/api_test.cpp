/*
 * Checks the service layer from the address setting down to real HTTP exchanges. The first tests
 * call the pure functions directly: the address rules, the wording, the request bodies and the
 * reading of replies. The later ones send the same kinds of reply through `Http` from a
 * `FakeService` on the loopback interface, which also records what it received. Each of these sets
 * its reply before making the call, since the service answers with what it was last given.
 * Throughout, a reply that arrives but can't be understood is `Trouble::Other`, while a failed or
 * refused transfer is `Trouble::Offline`.
 */
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "fake_service.h"
#include "wrenly-app/src/api.h"
#include "wrenly-app/src/http.h"

namespace {

using namespace wrenly_app::api;
using wrenly_app::store::Fix;
using wrenly_test::FakeService;
using wrenly_test::Reply;

// `server_url` has to read the environment on each call, as the loop changes the variable and
// expects a new answer every time. A refused value gives the built-in address, not an error.
TEST(ServerUrl, AcceptsHttpsAndLocalHttpOnly) {
  const std::string fallback(default_server());
  struct Case {
    const char* value;
    std::string expected;
  };
  // The second case shows the clean-up: outer spaces and closing slashes go, while a path such as
  // "/v1" after a port stays. Plain http passes only for a loopback host that ends there or is
  // followed by a valid port.
  const Case cases[] = {
      {"https://api.example.com", "https://api.example.com"},
      {"  http://localhost:8787///  ", "http://localhost:8787"},
      {"http://127.0.0.1:3000/v1", "http://127.0.0.1:3000/v1"},
      {"http://localhost", "http://localhost"},
      {"http://localhost/v1", fallback},         // host followed directly by a path
      {"http://localhostile.example", fallback},  // further letters
      {"HTTP://localhost:8787", fallback},        // case-sensitive scheme
      {"http://example.com", fallback},
      {"", fallback},
      {"ftp://localhost", fallback},
      // User information would send the text, in clear, to another host.
      {"http://localhost:@evil.example", fallback},
      {"http://127.0.0.1:80@host", fallback},
      {"http://localhost:80x", fallback},
      {"http://localhost:99999", fallback},
      {"https://user@api.example.com", fallback},
      {"https://", fallback},
  };
  for (const Case& c : cases) {
    ::setenv("WRENLY_SERVER", c.value, 1);
    EXPECT_EQ(server_url(), c.expected) << c.value;
  }
  ::unsetenv("WRENLY_SERVER");
  // An unset variable is a case of its own, apart from the empty value in the table.
  EXPECT_EQ(server_url(), fallback);
  // The built-in address must already have the form that a configured one is brought to, with no
  // closing slash.
  EXPECT_TRUE(fallback.starts_with("https://"));
  EXPECT_FALSE(fallback.ends_with("/"));
}

// Keys match exactly: "Formal" with a capital and "warm " with a space are both unknown.
TEST(Vocabulary, StylesVoicesAndTroubleTexts) {
  ASSERT_TRUE(style_name("formal"));
  EXPECT_EQ(style_name("formal")->first, "Formal");
  EXPECT_EQ(style_name("formal")->second, "正式");
  EXPECT_FALSE(style_name("Formal"));
  EXPECT_TRUE(voice_at("why"));
  EXPECT_FALSE(voice_at("warm "));

  EXPECT_EQ(words(Trouble::Limit, std::nullopt).first,
            "You've used today's 15 checks. They come back at midnight, Hong Kong time.");
  // With `per_day` false the wording turns from a daily to a one-off allowance, and its figure of
  // 30 comes from the account. Without an account the text above falls back to 15 checks a day.
  const Account monthly{"free", 30, 0, false};
  EXPECT_EQ(words(Trouble::Limit, monthly).first, "You've used all 30 free checks.");
  EXPECT_EQ(words(Trouble::Limit, monthly).second, "免費額度已經用完。");
  EXPECT_EQ(words(Trouble::TooLong, std::nullopt).first, "Too long. Check up to 6000 characters at a time.");
  EXPECT_EQ(say(Trouble::Offline, std::nullopt, true), "連唔到 Wrenly，檢查下你嘅網絡。");
  EXPECT_EQ(trouble_name(Trouble::TooLong), "TooLong");
}

// The bodies are compared byte for byte, so the order of members counts as well. The cases cover a
// style displacing the voice, escaped quotes and line feeds with outer spaces kept, and an unknown
// voice left out.
TEST(Wire, RequestBodies) {
  EXPECT_EQ(review_body("I very like it", "mac-1", std::string("formal"), "strict"),
            R"({"text":"I very like it","installId":"mac-1","style":"formal"})");
  EXPECT_EQ(review_body(" a\n\"b\" ", "mac-1", std::nullopt, "strict"),
            R"({"text":" a\n\"b\" ","installId":"mac-1","voice":"strict"})");
  EXPECT_EQ(review_body("x", "mac-1", std::nullopt, "loud"), R"({"text":"x","installId":"mac-1"})");
  EXPECT_EQ(status_body("mac-1"), R"({"installId":"mac-1"})");
}

// The check is a non-fatal one, so the helper goes on and returns an empty review on a mismatch;
// `std::get` alone would throw and end the test there.
Reviewed reviewed_of(const ReviewAnswer& answer) {
  EXPECT_TRUE(std::holds_alternative<Reviewed>(answer.outcome));
  return std::holds_alternative<Reviewed>(answer.outcome) ? std::get<Reviewed>(answer.outcome) : Reviewed{};
}

TEST(Wire, ReplyMapping) {
  struct Case {
    const char* body;
    std::optional<Trouble> trouble;  // none: a review
  };
  // The fourth case reaches its code although `ok` is true, because the review is null. Among the
  // unreadable ones, a valid "rate" or "limit" code doesn't help: a repeated key, a number out of
  // range or trailing text spoils the whole reply.
  const Case cases[] = {
      {R"({"ok":true,"review":{"mode":"edit","result":"x"}})", std::nullopt},
      {R"({"ok":true,"review":{"result":"x"}})", Trouble::Other},  // no mode
      {R"({"ok":true,"review":{"mode":"  ","result":"x"}})", Trouble::Other},
      {R"({"ok":true,"review":null,"code":"rate"})", Trouble::Rate},
      {R"({"ok":false,"code":"limit"})", Trouble::Limit},
      {R"({"ok":false,"code":"full"})", Trouble::Full},
      {R"({"ok":false,"code":"busy"})", Trouble::Busy},
      {R"({"ok":false,"code":"balance"})", Trouble::Paused},
      {R"({"ok":false,"code":"too_long"})", Trouble::TooLong},
      {R"({"ok":false,"code":"forbidden"})", Trouble::Forbidden},
      {R"({"ok":false,"code":"LIMIT"})", Trouble::Other},
      {R"({})", Trouble::Other},
      // Unreadable replies.
      {R"({"ok":"yes"})", Trouble::Other},
      {R"({"ok":false,"code":"limit","code":"rate"})", Trouble::Other},
      {R"({"ok":false,"code":"rate","account":{"limit":4294967296}})", Trouble::Other},
      {R"({"ok":false,"code":"rate","account":{"limit":-1}})", Trouble::Other},
      {R"({"ok":false,"code":"rate"} x)", Trouble::Other},
      {R"({"ok":true,"review":{"mode":"edit","fixes":[{"before":1}]}})", Trouble::Other},
      {"<html><body>502 Bad Gateway</body></html>", Trouble::Other},
      {"[]", Trouble::Other},
  };
  for (const Case& c : cases) {
    const ReviewAnswer answer = read_review_reply(c.body);
    // The fatal assertion guards the `std::get` after it, which would throw if the reply had been
    // read as a review.
    if (c.trouble) {
      ASSERT_TRUE(std::holds_alternative<Trouble>(answer.outcome)) << c.body;
      EXPECT_EQ(std::get<Trouble>(answer.outcome), *c.trouble) << c.body;
    } else {
      EXPECT_TRUE(std::holds_alternative<Reviewed>(answer.outcome)) << c.body;
    }
  }
}

TEST(Wire, ReviewIsCleanedAndCapped) {
  const Reviewed minimal = reviewed_of(read_review_reply(R"({"ok":true,"review":{"mode":"x","result":"Hi"}})"));
  EXPECT_EQ(minimal, (Reviewed{"Hi", {}, false, 0, 0}));

  std::string fixes;
  // Ten fixes are built, with number 1 blank on both sides. Dropping it leaves nine for eight
  // places, so b0 and b2 to b8 remain and b9 is cut.
  for (int i = 0; i < 10; ++i) {
    if (i) fixes += ',';
    fixes += i == 1 ? R"({"before":" ","after":""})"
                    : R"({"before":"b)" + std::to_string(i) + R"(","after":"a\tb","explain_zh":"z","explain_en":"e"})";
  }
  // The result carries a carriage return, a bell and a C1 control, all three to be removed, while
  // the line feed stays. The scores of 99.5 and 42.49 test rounding in both directions.
  const Reviewed full = reviewed_of(read_review_reply(
      R"({"ok":true,"review":{"mode":"translate","result":"one\r\ntwo\u0007\u0085","local_score":99.5,"result_score":42.49,"fixes":[)" +
      fixes + R"(]},"account":{"plan":"free","limit":15,"remaining":3}})"));
  EXPECT_EQ(full.result, "one\ntwo");
  EXPECT_TRUE(full.translated);
  EXPECT_EQ(full.from, 100);
  EXPECT_EQ(full.to, 42);
  ASSERT_EQ(full.fixes.size(), 8u);
  EXPECT_EQ(full.fixes[0], (Fix{"b0", "a\tb", "z", "e"}));
  EXPECT_EQ(full.fixes[1].before, "b2");
  EXPECT_EQ(full.fixes[7].before, "b8");  // the tenth is past the cap

  const auto scores = [](const char* local, const char* result) {
    return reviewed_of(read_review_reply(std::string(R"({"ok":true,"review":{"mode":"x","local_score":)") + local +
                                         R"(,"result_score":)" + result + "}}"));
  };
  // Scores outside the range are pulled to its nearest end, not refused: -3 becomes 0 and 250
  // becomes 100.
  EXPECT_EQ(scores("-3", "250").from, 0);
  EXPECT_EQ(scores("-3", "250").to, 100);

  // Caps count characters, not bytes.
  const std::string long_result(30000, 'x');
  const std::string chinese_fix = std::string(500, 'x') + "\u4e2d";
  const Reviewed capped = reviewed_of(read_review_reply(
      R"({"ok":true,"review":{"mode":"x","result":")" + long_result + R"(","fixes":[{"before":")" + chinese_fix +
      R"(","after":"a"}]}})"));
  EXPECT_EQ(capped.result.size(), 24000u);
  EXPECT_EQ(capped.fixes[0].before.size(), 400u);
}

TEST(Wire, AccountDefaultsAndStatus) {
  const ReviewAnswer rate = read_review_reply(R"({"ok":false,"code":"rate","account":{"plan":"free","limit":15}})");
  ASSERT_TRUE(rate.account);
  // `remaining` is missing from the reply and reads as 0, and `per_day` as true. The account comes
  // along although the reply is a refusal.
  EXPECT_EQ(*rate.account, (Account{"free", 15, 0, true}));
  EXPECT_EQ(read_status_reply(R"({"ok":true,"account":{"remaining":2}})"), (Account{"", 0, 2, true}));
  // An `ok` reply without an account and a refusal with one both give nothing.
  EXPECT_EQ(read_status_reply(R"({"ok":true})"), std::nullopt);
  EXPECT_EQ(read_status_reply(R"({"ok":false,"account":{"remaining":2}})"), std::nullopt);
}

TEST(Wire, IntoCheckCopiesEverything) {
  // The two scores differ, and so do the texts, so that a mix-up between fields would show.
  Reviewed r{"Natural.", {{"go", "goes", "zh", "en"}}, true, 40, 90};
  // The id is above the 32-bit range, so a narrowing on the way would change it.
  const auto check = std::move(r).into_check(1700000000123, "Mail", "I go", std::string("formal"), "why");
  EXPECT_EQ(check.id, 1700000000123u);
  EXPECT_EQ(check.source, "Mail");
  EXPECT_EQ(check.original, "I go");
  EXPECT_EQ(check.result, "Natural.");
  EXPECT_TRUE(check.translated);
  EXPECT_EQ(check.from, 40);
  EXPECT_EQ(check.to, 90);
  EXPECT_EQ(check.fixes.size(), 1u);
  EXPECT_EQ(check.style, "formal");
  EXPECT_EQ(check.voice, "why");
}

// The HTTP client against the loopback service.
class HttpClient : public ::testing::Test {
 protected:
  // `service` must be declared before `http`, whose initialiser asks it for its address. Members
  // are destroyed in reverse order, so the client also goes before the service it talks to.
  FakeService service;
  Http http{service.url(), "mac-0123456789", HttpOptions{std::chrono::milliseconds(1500)}};
};

TEST_F(HttpClient, SendsTheHeadersAndBody) {
  service.reply({200, R"({"ok":true,"review":{"mode":"edit","result":"I really like it."}})"});
  const ReviewAnswer answer = http.review("I very like it", std::string("formal"), "warm");
  EXPECT_EQ(reviewed_of(answer).result, "I really like it.");
  const auto requests = service.requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& r = requests[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.path, "/review");
  EXPECT_EQ(r.body, R"({"text":"I very like it","installId":"mac-0123456789","style":"formal"})");
  auto header = [&](const char* name) { return r.headers.count(name) ? r.headers.find(name)->second : "<none>"; };
  EXPECT_EQ(header("content-type"), "application/json");
  EXPECT_EQ(header("x-wrenly-client"), "mac/0.1.0");
  EXPECT_EQ(header("x-plain-version"), "mac-0.1.0");
  EXPECT_EQ(header("user-agent"), "Wrenly-Mac/0.1.0");
  // With an Expect header the client could hold back the body until the server agreed to take it,
  // so none may be sent.
  EXPECT_EQ(header("expect"), "<none>");
}

// The limit is 6000 characters inclusive. The Chinese text has 6000 characters but 18000 bytes in
// UTF-8 and must still pass, which a limit on bytes would prevent.
TEST_F(HttpClient, TooLongTextIsRefusedWithoutARequest) {
  service.reply({200, R"({"ok":true,"review":{"mode":"edit","result":"ok"}})"});
  EXPECT_TRUE(std::holds_alternative<Reviewed>(http.review(std::string(6000, 'a'), std::nullopt, "warm").outcome));
  std::string chinese;
  for (int i = 0; i < 6000; ++i) chinese += "\u4e2d";
  EXPECT_TRUE(std::holds_alternative<Reviewed>(http.review(chinese, std::nullopt, "warm").outcome));
  const ReviewAnswer too_long = http.review(std::string(6001, 'a'), std::nullopt, "warm");
  EXPECT_EQ(std::get<Trouble>(too_long.outcome), Trouble::TooLong);
  // Two of the three calls reached the service, so the text of 6001 characters was turned down
  // before anything was sent.
  EXPECT_EQ(service.requests().size(), 2u);
}

TEST_F(HttpClient, StatusCodesAreReadLikeAnyReply) {
  struct Case {
    Reply reply;
    Trouble expected;
  };
  // These 2 MiB are spaces, which JSON allows between members. The reply would be readable at a
  // smaller size, so its length alone is what gets it refused.
  const std::string big(2 << 20, ' ');
  // The status number doesn't decide the outcome: 429 and 302 are judged by the code in their
  // bodies. An HTML page arrives but can't be read, hence Other; the last two bodies are rejected
  // by the client itself, hence Offline.
  const Case cases[] = {
      {{429, R"({"ok":false,"code":"rate","account":{"plan":"free","limit":15,"remaining":0}})"}, Trouble::Rate},
      {{302, R"({"ok":false,"code":"busy"})", "application/json", {{"Location", "http://127.0.0.1:1/"}}}, Trouble::Busy},
      {{500, "<html><body>oops</body></html>", "text/html"}, Trouble::Other},
      {{200, R"({"ok":false,"code":"rate")" + big + "}"}, Trouble::Offline},  // over 1 MiB
      {{200, "{\"ok\":false,\"code\":\"\xff\"}"}, Trouble::Offline},          // not UTF-8
  };
  for (const Case& c : cases) {
    service.reply(c.reply);
    const ReviewAnswer answer = http.review("text", std::nullopt, "warm");
    ASSERT_TRUE(std::holds_alternative<Trouble>(answer.outcome)) << c.reply.status;
    EXPECT_EQ(std::get<Trouble>(answer.outcome), c.expected) << c.reply.status;
  }
  // One request per case: following the redirect or trying again would raise the count, unless the
  // second request went elsewhere.
  EXPECT_EQ(service.requests().size(), std::size(cases));  // the redirect was not followed
}

// The body cap bounds the reading too: the largest reply, one container of empty objects, is read
// whole in a moment (blank fixes are dropped) instead of keeping the check busy long after the
// transfer.
TEST_F(HttpClient, ALargestReplyOfEmptyObjectsIsReadInLinearTime) {
  // The loop adds ",{}" while there is still room for those three bytes and the three closing
  // ones, so the finished body comes as close to `kMaxBody` as whole objects allow without passing
  // it.
  std::string body = R"({"ok":true,"review":{"mode":"edit","result":"x","fixes":[{})";
  while (body.size() + 3 + 3 <= Http::kMaxBody) body += ",{}";
  body += "]}}";
  service.reply({200, body});
  const ReviewAnswer answer = http.review("text", std::nullopt, "warm");
  EXPECT_EQ(reviewed_of(answer), (Reviewed{"x", {}, false, 0, 0}));
}

// A reply that declares a body over the limit is refused from its headers, before any of the
// body is waited for: this one would otherwise hold the call until the timeout.
TEST_F(HttpClient, ADeclaredOverlongReplyIsRefusedBeforeItsBody) {
  Reply reply{200, R"({"ok":true,"review":{"mode":"edit","result":"x"})"};
  // The service announces 100 MiB but holds only a few dozen bytes, so waiting for the rest could
  // end only in a timeout.
  reply.declared_length = 100 << 20;
  service.reply(reply);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(std::get<Trouble>(http.review("text", std::nullopt, "warm").outcome), Trouble::Offline);
  // A timeout would give Offline as well, so only the time tells the two apart: the bound of 1000
  // ms lies below the fixture's timeout of 1500 ms.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
}

TEST_F(HttpClient, AccountFromStatus) {
  service.reply({200, R"({"ok":true,"account":{"plan":"free","limit":15,"remaining":12,"per_day":true}})"});
  EXPECT_EQ(http.account(), (Account{"free", 15, 12, true}));
  EXPECT_EQ(service.requests().back().path, "/status");
  EXPECT_EQ(service.requests().back().body, R"({"installId":"mac-0123456789"})");
  // An unreadable status reply gives no account, with no reason attached.
  service.reply({200, "not json"});
  EXPECT_EQ(http.account(), std::nullopt);
}

TEST_F(HttpClient, ASilentServerTimesOut) {
  service.reply({200, "", "application/json", {}, /*hang=*/true});
  const auto start = std::chrono::steady_clock::now();
  const ReviewAnswer answer = http.review("text", std::nullopt, "warm");
  EXPECT_EQ(std::get<Trouble>(answer.outcome), Trouble::Offline);
  // The bound is far above the timeout of 1.5 s to leave room for a slow machine; it only has to
  // show that the call ends.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(http.account(), std::nullopt);
}

// The service presents a certificate that no known authority vouches for. The longer timeout makes
// room for the TLS handshake.
TEST(HttpClientTls, SelfSignedCertificateIsRefused) {
  FakeService service(/*tls=*/true);
  service.reply({200, R"({"ok":true,"review":{"mode":"edit","result":"x"}})"});
  Http http(service.url(/*tls=*/true), "mac-0123456789", HttpOptions{std::chrono::milliseconds(3000)});
  EXPECT_EQ(std::get<Trouble>(http.review("text", std::nullopt, "warm").outcome), Trouble::Offline);
  // The refusal must happen during the handshake. An empty list shows that the text was not sent
  // first and the certificate judged afterwards.
  EXPECT_TRUE(service.requests().empty());
}

// The test relies on nothing listening on port 1 of the loopback interface. A failed connection
// must come back as Offline like the other transfer failures.
TEST(HttpClientDown, NothingListening) {
  Http http("http://127.0.0.1:1", "mac-0123456789", HttpOptions{std::chrono::milliseconds(1500)});
  EXPECT_EQ(std::get<Trouble>(http.review("text", std::nullopt, "warm").outcome), Trouble::Offline);
}

TEST(HttpClientThreads, ConcurrentCallsShareOneClient) {
  FakeService service;
  service.reply({200, R"({"ok":true,"review":{"mode":"edit","result":"x"},"account":{"remaining":1}})"});
  // The client is const and shared by reference, so `review` must be callable from several threads
  // at once without a lock held by the caller.
  const Http http(service.url(), "mac-0123456789");
  std::vector<std::thread> threads;
  std::atomic<int> good = 0;
  for (int i = 0; i < 6; ++i)
    threads.emplace_back([&] {
      // The threads only count successes, each adding 1 or 0 to the atomic, and the one assertion
      // is left to the main thread.
      for (int k = 0; k < 5; ++k) good += std::holds_alternative<Reviewed>(http.review("t", std::nullopt, "warm").outcome);
    });
  // Joining comes before the count is read, and before `http` and `service`, which the threads use
  // by reference, go out of scope. Six threads with five calls each make 30.
  for (auto& t : threads) t.join();
  EXPECT_EQ(good.load(), 30);
}

}  // namespace
