// Lists submitted to run side by side: each chain's lists run in submission order (a chain
// run out of order would transition a resource from a state it is not in), every list of
// every chain runs, an observer told in runs hears each command once in submission order,
// and chain numbers that do not match the lists are refused.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "softgpu/commands/command_observer.h"
#include "softgpu_fixture.h"

namespace softgpu_test {
namespace {

using softgpu::ResourceStates;

// Notes the list name of each command it is told of, so a list with two commands appears twice in
// a row when the order is right.
class CommandLog final : public softgpu::CommandObserver {
 public:
  explicit CommandLog(softgpu::CommandTiming timing) : timing_(timing) {}
  void observe(const softgpu::ObservedCommand& command) override {
    lists.emplace_back(command.listName);
    // Durations differ from run to run, so the one thing checked is that they are not negative.
    EXPECT_GE(command.cpuSeconds, 0.0);
    EXPECT_GE(command.wallSeconds, 0.0);
  }
  softgpu::CommandTiming timing() const override { return timing_; }
  std::vector<std::string> lists;

 private:
  softgpu::CommandTiming timing_;
};

// Owns the lists and allocators behind the raw pointers that are submitted, so they live until the
// test ends.
class SideBySideTest : public SoftgpuFixture {
 protected:
  std::shared_ptr<softgpu::Resource> makeTarget(const std::string& name) {
    std::shared_ptr<softgpu::Resource> resource;
    device.createCommittedResource(
        {}, softgpu::HeapFlags::NONE,
        softgpu::ResourceDesc::texture2D(softgpu::Format::R16G16B16A16_FLOAT, 4, 4,
                                         softgpu::ResourceFlags::ALLOW_RENDER_TARGET),
        ResourceStates::PIXEL_SHADER_RESOURCE, nullptr, resource);
    resource->setName(name);
    return resource;
  }

  // A closed list that moves `resource` through the states, one barrier per step.
  softgpu::CommandList* transitions(const std::string& name, softgpu::Resource& resource,
                                    const std::vector<ResourceStates>& states) {
    // Each list gets an allocator of its own, and both are stored in the fixture before the raw
    // pointer is handed out.
    allocators.emplace_back();
    device.createCommandAllocator(softgpu::CommandListType::DIRECT, allocators.back());
    lists.emplace_back();
    device.createCommandList(0, softgpu::CommandListType::DIRECT, *allocators.back(), nullptr,
                             lists.back());
    lists.back()->setName(name);
    // Starts at 1 to pair each state with the one before it: {read, write, read} gives two
    // barriers, and a single state would give none.
    for (std::size_t i = 1; i < states.size(); ++i) {
      const auto barrier =
          softgpu::ResourceBarrier::makeTransition(&resource, states[i - 1], states[i]);
      lists.back()->resourceBarrier({&barrier, 1});
    }
    lists.back()->close();
    return lists.back().get();
  }

  // Growing these vectors moves the shared pointers but not the lists they own, so pointers
  // returned earlier stay valid. Being declared first, the allocators are destroyed after the
  // lists.
  std::vector<std::shared_ptr<softgpu::CommandAllocator>> allocators;
  std::vector<std::shared_ptr<softgpu::CommandList>> lists;
};

TEST_F(SideBySideTest, ChainsRunTheirListsInOrderAndEveryListRuns) {
  const auto read = ResourceStates::PIXEL_SHADER_RESOURCE;
  const auto write = ResourceStates::RENDER_TARGET;
  const auto a = makeTarget("a");
  const auto b = makeTarget("b");
  const auto c = makeTarget("c");
  // The closing lists for a and b start from the state their opening lists leave behind, so they
  // are valid only if the opening list has run. b ends in write, the others in read.
  const std::vector<softgpu::CommandList*> submitted = {
      transitions("a open", *a, {read, write}),
      transitions("b open", *b, {read, write}),
      transitions("a close", *a, {write, read}),
      transitions("c both", *c, {read, write, read}),
      transitions("b close", *b, {write, read, write}),
  };
  // One chain number per submitted list, by position. Lists on the same resource share a number,
  // and the 7 shows that numbers may have gaps.
  const std::vector<std::uint32_t> chains = {0, 1, 0, 7, 1};
  // One entry per barrier in submission order: three lists with one barrier and two with two make
  // seven.
  const std::vector<std::string> names = {"a open", "b open",  "a close", "c both",
                                          "c both", "b close", "b close"};
  for (const auto timing :
       {softgpu::CommandTiming::IN_RUNS, softgpu::CommandTiming::EACH_COMMAND}) {
    for (const bool observed : {false, true}) {
      SCOPED_TRACE(std::string(observed ? "observed " : "unobserved ") +
                   (timing == softgpu::CommandTiming::IN_RUNS ? "in runs" : "each command"));
      // b ends a pass in the write state, so without this reset its opening barrier would not
      // match in the next pass.
      for (const auto& resource : {a, b, c}) {
        resource->setState(read);
      }
      const ValidationLog validation;
      CommandLog log(timing);
      softgpu::setCommandObserver(observed ? &log : nullptr);
      queue.executeSideBySide(submitted, chains);
      // The log is destroyed at the end of this pass, so the observer must be unset before then or
      // its pointer would dangle.
      softgpu::setCommandObserver(nullptr);
      // The streamed front() is evaluated only when the check fails, which means there is a
      // message to show.
      EXPECT_TRUE(validation.messages.empty()) << validation.messages.front();
      EXPECT_EQ(a->state(), read);
      EXPECT_EQ(b->state(), write);
      EXPECT_EQ(c->state(), read);
      // With no observer set, the log must stay empty.
      EXPECT_EQ(log.lists, observed ? names : std::vector<std::string>{});
    }
  }
}

TEST_F(SideBySideTest, ChainNumbersThatDoNotMatchTheListsAreRefused) {
  const auto a = makeTarget("a");
  const std::vector<softgpu::CommandList*> submitted = {transitions(
      "a open", *a, {ResourceStates::PIXEL_SHADER_RESOURCE, ResourceStates::RENDER_TARGET})};
  // Two chain numbers for one list.
  const std::vector<std::uint32_t> chains = {0, 1};
  const ValidationLog validation;
  queue.executeSideBySide(submitted, chains);
  ASSERT_EQ(validation.messages.size(), 1u);
  EXPECT_NE(validation.messages[0].find("1 lists with 2 chain numbers"), std::string::npos)
      << validation.messages[0];
  // The list would have moved the resource to RENDER_TARGET, so the unchanged state shows that it
  // did not run.
  EXPECT_EQ(a->state(), ResourceStates::PIXEL_SHADER_RESOURCE);
}

}  // namespace
}  // namespace softgpu_test
