// The background threads: stuck tasks never hold back a later one, and a call whose work hangs
// is answered once, at the bound, while its late result is dropped.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

#include "common/task_runner.hpp"
#include "common/worker_pool.hpp"
#include "files/command_helpers.hpp"

namespace velumen {
namespace {

using namespace std::chrono_literals;

// Long enough that only a fault reaches it; it turns a hang into a failure.
constexpr auto kSafety = 60s;

// Work that blocks until the test lets it go, as a read in a hung mount does.
class Gate {
 public:
  void wait() { opened_.wait(); }
  void open() { promise_.set_value(); }

 private:
  std::promise<void> promise_;
  std::shared_future<void> opened_ = promise_.get_future().share();
};

TEST(WorkerPool, ATaskRunsWhileEveryEarlierOneIsStuck) {
  WorkerPool pool;
  Gate gate;
  constexpr int kStuck = 8;  // more than any fixed pool we had
  std::vector<std::promise<void>> started(kStuck);
  for (auto& each : started) {
    pool.post([&gate, &each] {
      each.set_value();
      gate.wait();
    });
  }
  for (auto& each : started) ASSERT_EQ(each.get_future().wait_for(kSafety), std::future_status::ready);
  std::promise<void> later;
  pool.post([&later] { later.set_value(); });
  EXPECT_EQ(later.get_future().wait_for(kSafety), std::future_status::ready);
  EXPECT_GE(pool.threads(), static_cast<std::size_t>(kStuck + 1));
  EXPECT_FALSE(pool.wait_idle(0ms));  // the stuck ones are still running
  gate.open();
  EXPECT_TRUE(pool.wait_idle(kSafety));
}

TEST(WorkerPool, IdleThreadsAreReusedAndAThrowingTaskHarmsNothing) {
  WorkerPool pool;
  for (int round = 0; round < 50; ++round) {
    std::promise<void> done;
    pool.post([] { throw std::runtime_error("a task that throws"); });
    pool.post([&done] { done.set_value(); });
    ASSERT_EQ(done.get_future().wait_for(kSafety), std::future_status::ready);
    ASSERT_TRUE(pool.wait_idle(kSafety));
  }
  // One task at a time, each after the last finished: a couple of threads did it all.
  EXPECT_LE(pool.threads(), 2u);
}

TEST(WorkerPool, APoolGoneWhileATaskIsStuckLetsTheTaskFinish) {
  Gate gate;
  std::promise<void> finished;
  {
    WorkerPool pool;
    pool.post([&] {
      gate.wait();
      finished.set_value();
    });
  }
  gate.open();
  EXPECT_EQ(finished.get_future().wait_for(kSafety), std::future_status::ready);
}

// Background work on real threads; the UI thread's timers wait until the test lets time pass.
class ThreadsAndStillClock final : public TaskRunner {
 public:
  void run_in_background(std::function<void()> task) override { pool.post(std::move(task)); }
  void run_on_ui(std::function<void()> task) override { task(); }
  void run_on_ui_after(std::chrono::milliseconds delay, std::function<void()> task) override {
    std::lock_guard lock(mutex);
    timers.push_back({delay, std::move(task)});
  }
  void pass_time() {
    std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> due;
    {
      std::lock_guard lock(mutex);
      due.swap(timers);
    }
    for (auto& [delay, task] : due) task();
  }
  WorkerPool pool;
  std::mutex mutex;
  std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> timers;
};

struct Answers {
  std::mutex mutex;
  std::vector<bridge::Outcome> outcomes;
  bridge::Reply reply() {
    return [this](bridge::Outcome outcome) {
      std::lock_guard lock(mutex);
      outcomes.push_back(std::move(outcome));
    };
  }
  std::vector<std::string> texts() {
    std::lock_guard lock(mutex);
    std::vector<std::string> all;
    for (const auto& o : outcomes) all.push_back(o.ok() ? o.value().dump() : "error: " + o.error());
    return all;
  }
};

TEST(BoundedAnswer, WorkThatHangsIsAnsweredAtTheBoundAndItsLateResultDropped) {
  ThreadsAndStillClock runner;
  Answers answers;
  Gate gate;
  std::promise<void> started;
  files::answer_in_background(runner, answers.reply(), [&]() -> bridge::Outcome {
    started.set_value();
    gate.wait();
    return bridge::Json("late");
  });
  ASSERT_EQ(started.get_future().wait_for(kSafety), std::future_status::ready);
  ASSERT_EQ(runner.timers.size(), 1u);
  EXPECT_EQ(runner.timers.front().first, std::chrono::milliseconds(files::kFileWorkBound));
  EXPECT_TRUE(answers.texts().empty());
  runner.pass_time();
  EXPECT_EQ(answers.texts(), std::vector<std::string>{"error: 文件系统没有响应（20 秒内未完成）"});

  // Another call goes through meanwhile, on a thread of its own.
  Answers other;
  files::answer_in_background(runner, other.reply(), [] { return bridge::Outcome(bridge::Json(1)); });
  gate.open();
  ASSERT_TRUE(runner.pool.wait_idle(kSafety));
  EXPECT_EQ(other.texts(), std::vector<std::string>{"1"});
  EXPECT_EQ(answers.texts(), std::vector<std::string>{"error: 文件系统没有响应（20 秒内未完成）"});
}

TEST(BoundedAnswer, WorkThatFinishesIsTheAnswerAndTheBoundLetsGoOfIt) {
  ThreadsAndStillClock runner;
  Answers answers;
  auto held = std::make_shared<int>(0);
  std::weak_ptr<int> watch = held;
  files::answer_in_background(runner, answers.reply(), [held = std::move(held)]() -> bridge::Outcome {
    return bridge::Json(*held);
  });
  ASSERT_TRUE(runner.pool.wait_idle(kSafety));
  EXPECT_EQ(answers.texts(), std::vector<std::string>{"0"});
  EXPECT_TRUE(watch.expired());  // the timer, still waiting, holds nothing of the call
  runner.pass_time();
  EXPECT_EQ(answers.texts(), std::vector<std::string>{"0"});
}

TEST(BoundedAnswer, WorkThatThrowsIsAnErrorAnswer) {
  ThreadsAndStillClock runner;
  Answers answers;
  files::answer_in_background(runner, answers.reply(), []() -> bridge::Outcome { throw std::runtime_error("broken"); });
  ASSERT_TRUE(runner.pool.wait_idle(kSafety));
  runner.pass_time();
  EXPECT_EQ(answers.texts(), std::vector<std::string>{"error: broken"});
}

}  // namespace
}  // namespace velumen
