// The optional observer of executed commands: each command of a submitted list is reported
// once, in order, with its list's name, its description and its times; none once removed.
// Both for an observer that reads the state after each command and for one that takes short
// commands in runs.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "softgpu/commands/command_observer.h"
#include "softgpu_fixture.h"

namespace {

class CommandLog final : public softgpu::CommandObserver {
 public:
  explicit CommandLog(bool inRuns) : inRuns_(inRuns) {}
  void observe(const softgpu::ObservedCommand& command) override {
    lists.emplace_back(command.listName);
    descriptions.push_back(command.description);
    withState.push_back(command.state != nullptr);
    EXPECT_GE(command.cpuSeconds, 0.0);
    EXPECT_GE(command.wallSeconds, 0.0);
  }
  softgpu::CommandTiming timing() const override {
    return inRuns_ ? softgpu::CommandTiming::IN_RUNS : softgpu::CommandTiming::EACH_COMMAND;
  }
  std::vector<std::string> lists;
  std::vector<std::string> descriptions;
  std::vector<bool> withState;

 private:
  bool inRuns_;
};

class CommandObserverTest : public softgpu_test::SoftgpuFixture,
                            public ::testing::WithParamInterface<bool> {
 protected:
  void recordRoundTrip() {
    list->reset(*allocator, nullptr);
    list->setName("round trip");
    const auto there = softgpu::ResourceBarrier::makeTransition(
        target.get(), softgpu::ResourceStates::PIXEL_SHADER_RESOURCE,
        softgpu::ResourceStates::RENDER_TARGET);
    const auto back = softgpu::ResourceBarrier::makeTransition(
        target.get(), softgpu::ResourceStates::RENDER_TARGET,
        softgpu::ResourceStates::PIXEL_SHADER_RESOURCE);
    list->resourceBarrier({&there, 1});
    list->resourceBarrier({&back, 1});
    list->close();
  }
  void execute() {
    softgpu::CommandList* lists[] = {list.get()};
    queue.executeCommandLists(lists);
  }
};

TEST_P(CommandObserverTest, ReportsEachCommandInOrderUntilRemoved) {
  recordRoundTrip();
  CommandLog log(GetParam());
  softgpu::setCommandObserver(&log);
  execute();
  softgpu::setCommandObserver(nullptr);
  ASSERT_EQ(log.descriptions.size(), 2u);
  EXPECT_EQ(log.lists, (std::vector<std::string>{"round trip", "round trip"}));
  EXPECT_NE(log.descriptions[0].find("-> RENDER_TARGET"), std::string::npos) << log.descriptions[0];
  EXPECT_NE(log.descriptions[1].find("-> PIXEL_SHADER_RESOURCE"), std::string::npos)
      << log.descriptions[1];
  EXPECT_EQ(target->state(), softgpu::ResourceStates::PIXEL_SHADER_RESOURCE);
  // An observer taking runs is told no state: its reports may come after later commands ran.
  EXPECT_EQ(log.withState, (std::vector<bool>{!GetParam(), !GetParam()}));

  execute();
  EXPECT_EQ(log.descriptions.size(), 2u);
  EXPECT_EQ(softgpu::commandObserver(), nullptr);
}

std::string modeName(const ::testing::TestParamInfo<bool>& mode) {
  return mode.param ? "InRuns" : "EachCommand";
}

INSTANTIATE_TEST_SUITE_P(Modes, CommandObserverTest, ::testing::Bool(), modeName);

}  // namespace
