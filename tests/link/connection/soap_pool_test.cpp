// The context pool of a connection: what it makes, keeps, frees and traces.
#include "link/connection/soap_pool.h"

#include <gtest/gtest.h>

#include <ctime>
#include <vector>

#include "tests/support/trace_capture.h"

namespace {

// Every test gets a fresh template to copy contexts from, a trace mark and a clock it can move.
// The pool is observed through its counters and through the trace lines written since the mark,
// whose texts must match letter for letter.
class SoapPoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    template_ = svc::NewClientTemplate();
    ASSERT_TRUE(template_);
    // Set after the template is made, so that lines traced while making it are not counted.
    mark_ = tracecap::Mark();
  }
  std::vector<tracecap::Line> Traced() const { return tracecap::Since(mark_); }

  // A pool whose clock the test moves.
  CSoapPoolWithCaching MakePool(uint32_t processors) {
    // The clock reads now_ through the fixture at every call, so a change to now_ reaches a pool
    // already made. The pool must not outlive the fixture.
    return CSoapPoolWithCaching(processors, [this] { return now_; });
  }

  svc::SoapPtr template_;
  size_t mark_ = 0;
  std::time_t now_ = 1700000000;
};

TEST_F(SoapPoolTest, FirstGetCreatesTheContextTheNextTakesItFromThePool) {
  CSoapPoolWithCaching pool = MakePool(2);
  svc::SoapPtr ctx;
  ASSERT_TRUE(pool.get(template_.get(), ctx));
  ASSERT_TRUE(ctx);
  // The raw address is noted before ownership moves to the pool; it is only compared later, to
  // prove that the same context comes back.
  soap* first = ctx.get();
  EXPECT_EQ(pool.created(), 1u);
  ASSERT_TRUE(pool.put(std::move(ctx)));
  EXPECT_EQ(pool.pooled(), 1u);

  svc::SoapPtr again;
  ASSERT_TRUE(pool.get(template_.get(), again));
  EXPECT_EQ(again.get(), first);
  EXPECT_EQ(pool.pooled(), 0u);
  EXPECT_EQ(pool.created(), 1u);

  const std::vector<tracecap::Line> lines = Traced();
  // Each get traces one attempt and then its outcome: two attempts, one creation and one hit.
  EXPECT_EQ(tracecap::Count(lines, 4000, "SoapContainer::removeFirst trying to get soap object..."),
            2u);
  EXPECT_EQ(tracecap::Count(lines, 4000, "SoapContainer::removeFirst created new soap object..."),
            1u);
  EXPECT_EQ(tracecap::Count(lines, 4000, "enqueuing the soap objet into soapQueue..."), 1u);
  EXPECT_EQ(
      tracecap::Count(lines, 4000, "SoapContainer::removeFirst got soap object from pool...."), 1u);
}

TEST_F(SoapPoolTest, NewContextsAreKeepAliveCopiesWithTheCallTimeOuts) {
  CSoapPoolWithCaching pool = MakePool(1);
  svc::SoapPtr ctx;
  ASSERT_TRUE(pool.get(template_.get(), ctx));
  // Unlike the one-call contexts, pooled ones keep their connection open between calls, so both
  // modes carry the keep-alive flag.
  EXPECT_TRUE(ctx->imode & SOAP_IO_KEEPALIVE);
  EXPECT_TRUE(ctx->omode & SOAP_IO_KEEPALIVE);
  EXPECT_TRUE(ctx->omode & SOAP_ENC_DIME);
  EXPECT_EQ(ctx->connect_timeout, 5);
  EXPECT_EQ(ctx->send_timeout, 60);
  EXPECT_EQ(ctx->recv_timeout, 60);
}

TEST_F(SoapPoolTest, NoTemplateNoContext) {
  CSoapPoolWithCaching pool = MakePool(1);
  svc::SoapPtr ctx;
  EXPECT_FALSE(pool.get(nullptr, ctx));
  EXPECT_FALSE(ctx);
  EXPECT_FALSE(pool.put(nullptr));
  // Only the get without a template traces this line; the refused put of a null context adds no
  // second one.
  EXPECT_EQ(tracecap::Count(Traced(), 0, "SoapContainer::removeFirst !tsoap || !refsoap"), 1u);
}

TEST_F(SoapPoolTest, HoldsOneAndAHalfContextsPerProcessor) {
  struct Case {
    uint32_t processors;
    // The limit is 1.5 times the processors, and a fraction makes room for one more: 1 gives 1.5
    // and holds 2, 2 gives 3, 4 gives 6.
    size_t holds;
  } cases[] = {{1, 2}, {2, 3}, {4, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.processors);
    CSoapPoolWithCaching pool = MakePool(c.processors);
    // One more than fits is taken out at once, so that exactly one put finds the pool full.
    std::vector<svc::SoapPtr> taken(c.holds + 1);
    for (svc::SoapPtr& ctx : taken) ASSERT_TRUE(pool.get(template_.get(), ctx));
    const size_t mark = tracecap::Mark();
    // A put returns true for the surplus context as well: the pool has taken it over, even though
    // it frees it.
    for (svc::SoapPtr& ctx : taken) EXPECT_TRUE(pool.put(std::move(ctx)));
    EXPECT_EQ(pool.pooled(), c.holds);
    const std::vector<tracecap::Line> lines = tracecap::Since(mark);
    EXPECT_EQ(tracecap::Count(lines, 4000, "enqueuing the soap objet into soapQueue..."), c.holds);
    EXPECT_EQ(tracecap::Count(lines, 4000, "soapQueue is full so deleting the soap object..."), 1u);
  }
}

TEST_F(SoapPoolTest, AContextWithAnErrorIsFreedNeverPooled) {
  CSoapPoolWithCaching pool = MakePool(4);
  svc::SoapPtr ctx;
  ASSERT_TRUE(pool.get(template_.get(), ctx));
  // The pool is empty and has room for six, so only the error can be why the context is freed. The
  // trace line is the same as for a full pool.
  ctx->error = SOAP_EOF;
  EXPECT_TRUE(pool.put(std::move(ctx)));
  EXPECT_EQ(pool.pooled(), 0u);
  EXPECT_EQ(tracecap::Count(Traced(), 4000, "soapQueue is full so deleting the soap object..."),
            1u);
}

TEST_F(SoapPoolTest, ClearFreesThePooledContextsAndTracesTheCounts) {
  struct Case {
    const char* name;
    int created;
    int returned;
    // The created count is added only when it differs from the pooled count, meaning some contexts
    // are still out or were freed. A pool that created nothing traces no line.
    std::vector<std::string> lines;  // level 2000
  } cases[] = {
      {"never used", 0, 0, {}},
      {"created 3, none back",
       3,
       0,
       {"SoapContainer::clear 0 soap objects in pool. 3 created objects."}},
      {"created 2, both back", 2, 2, {"SoapContainer::clear 2 soap objects in pool."}},
      {"created 3, one back",
       3,
       1,
       {"SoapContainer::clear 1 soap objects in pool. 3 created objects."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CSoapPoolWithCaching pool = MakePool(4);
    std::vector<svc::SoapPtr> taken(static_cast<size_t>(c.created));
    for (svc::SoapPtr& ctx : taken) ASSERT_TRUE(pool.get(template_.get(), ctx));
    // Only the first contexts go back; the rest stay owned by taken while the pool is cleared.
    for (int i = 0; i < c.returned; ++i) pool.put(std::move(taken[static_cast<size_t>(i)]));
    const size_t mark = tracecap::Mark();
    pool.clear();
    EXPECT_EQ(pool.pooled(), 0u);
    // The created count starts over even when contexts are still out.
    EXPECT_EQ(pool.created(), 0u);
    std::vector<std::string> cleared;
    for (const tracecap::Line& line : tracecap::Since(mark)) {
      if (line.text.rfind("SoapContainer::clear", 0) != 0) continue;
      EXPECT_EQ(line.level, 2000u);
      cleared.push_back(line.text);
    }
    EXPECT_EQ(cleared, c.lines);
  }
}

TEST_F(SoapPoolTest, RecentlyUsedMeansAPutWithinTheWindow) {
  CSoapPoolWithCaching pool = MakePool(1);
  // A new pool counts as last used 30 s before it was made.
  EXPECT_FALSE(pool.recentlyUsed(5));
  EXPECT_FALSE(pool.recentlyUsed(29));
  // The window includes its end: a last use 30 s ago is outside 29 and inside 30.
  EXPECT_TRUE(pool.recentlyUsed(30));

  svc::SoapPtr ctx;
  ASSERT_TRUE(pool.get(template_.get(), ctx));
  EXPECT_FALSE(pool.recentlyUsed(5)) << "a get is not a use";
  // The clock moves between get and put, so the next check passes only if the put sets the time of
  // last use.
  now_ += 100;
  pool.put(std::move(ctx));
  EXPECT_TRUE(pool.recentlyUsed(5));
  now_ += 5;
  EXPECT_TRUE(pool.recentlyUsed(5));
  // Now 6 s after the put: outside a window of 5, inside one of 6.
  now_ += 1;
  EXPECT_FALSE(pool.recentlyUsed(5));
  EXPECT_TRUE(pool.recentlyUsed(6));
}

TEST_F(SoapPoolTest, NoProcessorCountCountsAsTheMachines) {
  CSoapPoolWithCaching pool(0);
  // The machine has at least one processor, so the capacity is at least 1 * 1.5; the exact value
  // depends on where the test runs.
  EXPECT_GE(pool.capacity(), 1.5);
}

}  // namespace
