// The optional observer of executed commands: each command of a submitted list is reported
// once, in order, with its list's name, its description and its times; none once removed.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "softgpu/commands/command_observer.h"
#include "softgpu_fixture.h"

namespace {

class CommandLog final : public softgpu::CommandObserver {
 public:
  void observe(const softgpu::ObservedCommand& command) override {
    lists.emplace_back(command.listName);
    descriptions.push_back(command.description);
    EXPECT_GE(command.cpuSeconds, 0.0);
    EXPECT_GE(command.wallSeconds, 0.0);
  }
  std::vector<std::string> lists;
  std::vector<std::string> descriptions;
};

class CommandObserverTest : public softgpu_test::SoftgpuFixture {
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

TEST_F(CommandObserverTest, ReportsEachCommandInOrderUntilRemoved) {
  recordRoundTrip();
  CommandLog log;
  softgpu::setCommandObserver(&log);
  execute();
  softgpu::setCommandObserver(nullptr);
  ASSERT_EQ(log.descriptions.size(), 2u);
  EXPECT_EQ(log.lists, (std::vector<std::string>{"round trip", "round trip"}));
  EXPECT_NE(log.descriptions[0].find("-> RENDER_TARGET"), std::string::npos) << log.descriptions[0];
  EXPECT_NE(log.descriptions[1].find("-> PIXEL_SHADER_RESOURCE"), std::string::npos)
      << log.descriptions[1];
  EXPECT_EQ(target->state(), softgpu::ResourceStates::PIXEL_SHADER_RESOURCE);

  execute();
  EXPECT_EQ(log.descriptions.size(), 2u);
  EXPECT_EQ(softgpu::commandObserver(), nullptr);
}

}  // namespace
