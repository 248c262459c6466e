#pragma once
// Mesa's CPU Vulkan driver (lavapipe) through the standard loader, with the Khronos
// validation layer on. Every message the layer reports is kept for the test to fail on.

#include <vulkan/vulkan.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vulkan_test {

// No loader, no validation layer or no lavapipe: the message names the Debian package.
class VulkanUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A Vulkan structure of the type, every other member zero.
template <class T>
T vulkanStruct(VkStructureType type) {
  T value{};
  value.sType = type;
  return value;
}

// Throws std::runtime_error naming the call when result is not VK_SUCCESS.
void check(VkResult result, const char* call);

class VulkanDevice {
 public:
  VulkanDevice();  // throws VulkanUnavailable
  ~VulkanDevice();
  VulkanDevice(const VulkanDevice&) = delete;
  VulkanDevice& operator=(const VulkanDevice&) = delete;

  VkDevice device() const { return device_; }
  const std::string& driverName() const { return driverName_; }
  // Messages of the validation layer since the last call.
  std::vector<std::string> takeValidationMessages();

  // A memory type with the flags among typeBits.
  std::uint32_t memoryType(std::uint32_t typeBits, VkMemoryPropertyFlags flags) const;
  // Records one command buffer, submits it and waits until the queue is idle.
  void submit(const std::function<void(VkCommandBuffer)>& record);

 private:
  static VKAPI_ATTR VkBool32 VKAPI_CALL onMessage(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                                  VkDebugUtilsMessageTypeFlagsEXT types,
                                                  const VkDebugUtilsMessengerCallbackDataEXT* data,
                                                  void* self);
  void createInstance();
  void choosePhysicalDevice();
  void createDevice();

  VkInstance instance_ = VK_NULL_HANDLE;
  VkDebugUtilsMessengerEXT messenger_ = VK_NULL_HANDLE;
  VkPhysicalDevice physicalDevice_ = VK_NULL_HANDLE;
  VkPhysicalDeviceMemoryProperties memory_{};
  std::uint32_t queueFamily_ = 0;
  VkDevice device_ = VK_NULL_HANDLE;
  VkQueue queue_ = VK_NULL_HANDLE;
  VkCommandPool commandPool_ = VK_NULL_HANDLE;
  std::string driverName_;
  std::vector<std::string> messages_;
};

}  // namespace vulkan_test
