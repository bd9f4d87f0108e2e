// Our host-engine layer: every call reaches the process's descriptors at once (flushed), and
// with a host writer installed every message reaches the writer whole, on its own stream,
// with the context it was installed with.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "capture.h"
#include "sqpe.h"

namespace {

struct Recorder {
  std::mutex lock;
  std::vector<std::pair<int, std::string>> messages;
};

void SQPE_CALL record(int stream, const char *text, void *context) {
  auto *r = static_cast<Recorder *>(context);
  const std::lock_guard<std::mutex> hold(r->lock);
  r->messages.emplace_back(stream, text);
}

// Installs a writer for one test and always restores the standard streams.
struct WriterScope {
  WriterScope(sqpe_writer writer, void *context) { sqpe_set_writer(writer, context); }
  ~WriterScope() { sqpe_set_writer(nullptr, nullptr); }
  WriterScope(const WriterScope &) = delete;
  WriterScope &operator=(const WriterScope &) = delete;
};

// The bytes must be on the descriptor when the call returns: it is read without any flush
// of ours, from a pipe that reports "nothing yet" instead of waiting. Standard error is
// given a full buffer here, since unbuffered it would hide a missing flush.
TEST(Newio, EveryCallReachesTheDescriptorWithoutAFlushOfTheCaller) {
  struct Case {
    FILE *file;
    int fd;
    int (*print)();
  };
  static char errBuffer[BUFSIZ];
  const Case cases[] = {
      {stdout, STDOUT_FILENO, [] { return S_newio_printf("to the console %d", 1); }},
      {stderr, STDERR_FILENO,
       [] { return S_newio_fprintf(S_newio_stderr, "to the error stream %d", 2); }},
  };
  for (const Case &c : cases) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ASSERT_EQ(fcntl(ends[0], F_SETFL, O_NONBLOCK), 0);
    std::fflush(c.file);
    if (c.file == stderr) std::setvbuf(stderr, errBuffer, _IOFBF, sizeof errBuffer);
    const int saved = dup(c.fd);
    dup2(ends[1], c.fd);
    const int written = c.print();
    char got[64] = {};
    const ssize_t n = read(ends[0], got, sizeof got - 1);
    const int readError = errno;
    std::fflush(c.file);  // whatever a missing flush left behind goes into the pipe, not out
    dup2(saved, c.fd);
    close(saved);
    if (c.file == stderr) std::setvbuf(stderr, nullptr, _IONBF, 0);
    close(ends[0]);
    close(ends[1]);
    ASSERT_GT(n, 0) << "fd " << c.fd << ": nothing there yet (errno " << readError << ")";
    EXPECT_EQ(std::string(got, static_cast<std::size_t>(n)),
              c.fd == STDOUT_FILENO ? "to the console 1" : "to the error stream 2");
    EXPECT_EQ(written, n);
  }
}

TEST(Newio, WriterReceivesWholeMessagesOnTheirStreams) {
  Recorder r;
  const std::string longText(5000, 'x');  // beyond any stack buffer
  int dummyStream = 0;
  const auto streams = testsupport::captureStreams([&] {
    const WriterScope scope(record, &r);
    EXPECT_EQ(S_newio_printf("console %d %s\n", 7, "line"), 15);
    EXPECT_EQ(S_newio_fprintf(S_newio_stderr, "no line end %.2f", 0.5), 16);
    EXPECT_EQ(S_newio_printf("[%s]", longText.c_str()), 5002);
    EXPECT_EQ(S_newio_printf("%s", ""), 0);
    // A handle that is not ours prints nothing, writer or not.
    EXPECT_LT(S_newio_fprintf(&dummyStream, "lost"), 0);
    EXPECT_LT(S_newio_fprintf(nullptr, "lost"), 0);
  });
  EXPECT_EQ(streams.out, "");
  EXPECT_EQ(streams.err, "");
  const std::vector<std::pair<int, std::string>> expected = {
      {1, "console 7 line\n"}, {2, "no line end 0.50"}, {1, "[" + longText + "]"}, {1, ""}};
  EXPECT_EQ(r.messages, expected);

  // Without a writer, the standard streams again.
  const auto after = testsupport::captureStreams([] {
    S_newio_printf("out\n");
    S_newio_fprintf(S_newio_stderr, "err\n");
  });
  EXPECT_EQ(after.out, "out\n");
  EXPECT_EQ(after.err, "err\n");
  EXPECT_EQ(r.messages.size(), expected.size());
}

// A writer and its context are one pair: while one thread keeps replacing the pair, the
// printing threads must never see one writer with the other's context.
struct Tagged {
  int tag;
  std::atomic<long> mismatches{0};
  std::atomic<long> calls{0};
};

template <int Tag>
void SQPE_CALL checkTag(int, const char *, void *context) {
  auto *t = static_cast<Tagged *>(context);
  t->calls.fetch_add(1, std::memory_order_relaxed);
  if (t->tag != Tag) t->mismatches.fetch_add(1, std::memory_order_relaxed);
}

TEST(Newio, WriterAndContextChangeTogether) {
  Tagged one{1}, two{2};
  // Neither side may finish before the other has run a while, on any scheduler (valgrind
  // runs one thread at a time).
  std::atomic<int> warmedUp{0};
  std::atomic<bool> done{false};
  sqpe_set_writer(checkTag<1>, &one);
  std::thread flipper([&] {
    for (int i = 0; i < 20000 || warmedUp < 3; ++i) {
      sqpe_set_writer(checkTag<2>, &two);
      sqpe_set_writer(checkTag<1>, &one);
    }
    done = true;
  });
  std::vector<std::thread> printers;
  for (int t = 0; t < 3; ++t)
    printers.emplace_back([&] {
      for (int i = 0; !done; ++i)
        if (S_newio_printf("%d", i) > 0 && i == 1000) ++warmedUp;
    });
  flipper.join();
  for (std::thread &p : printers) p.join();
  sqpe_set_writer(nullptr, nullptr);
  EXPECT_EQ(one.mismatches + two.mismatches, 0);
  EXPECT_GE(one.calls + two.calls, 3 * 1000);
}

}  // namespace
