/*
 * Brings up a Vulkan instance, the lavapipe device, one graphics queue and a command pool, and
 * runs recorded work on them synchronously. The constructor's three steps depend on each other in
 * order: instance, physical device, logical device. Validation warnings and errors reach
 * onMessage, which collects them in messages_ until takeValidationMessages hands them over. A
 * missing layer, driver or lavapipe device is thrown as VulkanUnavailable, while other failures
 * are plain runtime errors, so a caller can tell the two apart.
 */
#include "vulkan_device.h"

#include <cstring>

namespace vulkan_test {
namespace {

constexpr const char* validationLayer = "VK_LAYER_KHRONOS_validation";
constexpr const char* driverPackage = "mesa-vulkan-drivers";

bool hasLayer(const char* name) {
  std::uint32_t count = 0;
  // The first call only asks for the number of layers; the second fills an array of that size.
  vkEnumerateInstanceLayerProperties(&count, nullptr);
  std::vector<VkLayerProperties> layers(count);
  vkEnumerateInstanceLayerProperties(&count, layers.data());
  for (const VkLayerProperties& layer : layers) {
    if (std::strcmp(layer.layerName, name) == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace

void check(VkResult result, const char* call) {
  // The text carries the numeric code, for example "vkCreateDevice failed with VkResult -3".
  if (result != VK_SUCCESS) {
    throw std::runtime_error(std::string(call) + " failed with VkResult " +
                             std::to_string(static_cast<int>(result)));
  }
}

VulkanDevice::VulkanDevice() {
  createInstance();
  choosePhysicalDevice();
  createDevice();
}

// Tears down in reverse order of creation, because the pool belongs to the device, and the device
// and messenger to the instance. The wait comes first since a pool must not be destroyed while its
// command buffers are still executing.
VulkanDevice::~VulkanDevice() {
  if (device_ != VK_NULL_HANDLE) {
    vkDeviceWaitIdle(device_);
    vkDestroyCommandPool(device_, commandPool_, nullptr);
    vkDestroyDevice(device_, nullptr);
  }
  if (messenger_ != VK_NULL_HANDLE) {
    // The loader does not export this extension function for linking, so its address is asked of
    // the instance, which therefore still has to exist.
    const auto destroy = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
        vkGetInstanceProcAddr(instance_, "vkDestroyDebugUtilsMessengerEXT"));
    destroy(instance_, messenger_, nullptr);
  }
  if (instance_ != VK_NULL_HANDLE) {
    vkDestroyInstance(instance_, nullptr);
  }
}

VKAPI_ATTR VkBool32 VKAPI_CALL VulkanDevice::onMessage(
    VkDebugUtilsMessageSeverityFlagBitsEXT severity, VkDebugUtilsMessageTypeFlagsEXT types,
    const VkDebugUtilsMessengerCallbackDataEXT* data, void* self) {
  // Performance advice (such as "vertex attribute not consumed": the full-screen texts take
  // the whole vertex and read its uv only) is no fault of the replay.
  if (severity >= VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT &&
      (types & VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT) == 0) {
    // Vulkan takes a plain function pointer, so the object arrives through pUserData. The text is
    // copied into a string because the callback data is valid only during the call.
    static_cast<VulkanDevice*>(self)->messages_.emplace_back(data->pMessage);
  }
  // VK_FALSE lets the Vulkan call that raised the message carry on; VK_TRUE would make it abort.
  return VK_FALSE;
}

void VulkanDevice::createInstance() {
  // Asked before the instance is created, so that a missing layer is reported with its package and
  // not as a bare VkResult.
  if (!hasLayer(validationLayer)) {
    throw VulkanUnavailable(std::string("the Vulkan validation layer ") + validationLayer +
                            " is missing: install the Debian package vulkan-validationlayers");
  }
  auto application = vulkanStruct<VkApplicationInfo>(VK_STRUCTURE_TYPE_APPLICATION_INFO);
  application.pApplicationName = "glowroom raster texts";
  // choosePhysicalDevice calls vkGetPhysicalDeviceProperties2, which is core from Vulkan 1.1 on.
  application.apiVersion = VK_API_VERSION_1_1;
  auto messenger = vulkanStruct<VkDebugUtilsMessengerCreateInfoEXT>(
      VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT);
  messenger.messageSeverity = VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT |
                              VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
  // Messages of the performance type alone are not requested. onMessage also tests the bit, which
  // drops a message that carries it together with another type.
  messenger.messageType =
      VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT;
  messenger.pfnUserCallback = onMessage;
  messenger.pUserData = this;
  const char* layers[] = {validationLayer};
  const char* extensions[] = {VK_EXT_DEBUG_UTILS_EXTENSION_NAME};
  auto info = vulkanStruct<VkInstanceCreateInfo>(VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO);
  info.pNext = &messenger;  // also reports during instance creation and destruction
  info.pApplicationInfo = &application;
  info.enabledLayerCount = 1;
  info.ppEnabledLayerNames = layers;
  info.enabledExtensionCount = 1;
  info.ppEnabledExtensionNames = extensions;
  const VkResult result = vkCreateInstance(&info, nullptr, &instance_);
  if (result == VK_ERROR_INCOMPATIBLE_DRIVER) {
    throw VulkanUnavailable(std::string("no Vulkan driver is installed: install the Debian "
                                        "package ") +
                            driverPackage + " (Mesa's CPU driver, lavapipe)");
  }
  check(result, "vkCreateInstance");
  const auto create = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
      vkGetInstanceProcAddr(instance_, "vkCreateDebugUtilsMessengerEXT"));
  // The structure chained into the instance info covers only creation and destruction of the
  // instance. This messenger, made from the same settings, covers the calls in between.
  check(create(instance_, &messenger, nullptr, &messenger_), "vkCreateDebugUtilsMessengerEXT");
}

// lavapipe by name, not whatever device the loader lists first: a machine with a graphics
// card runs the comparison on the same CPU driver as one without.
void VulkanDevice::choosePhysicalDevice() {
  std::uint32_t count = 0;
  vkEnumeratePhysicalDevices(instance_, &count, nullptr);
  std::vector<VkPhysicalDevice> devices(count);
  vkEnumeratePhysicalDevices(instance_, &count, devices.data());
  for (VkPhysicalDevice candidate : devices) {
    auto driver = vulkanStruct<VkPhysicalDeviceDriverProperties>(
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DRIVER_PROPERTIES);
    auto properties =
        vulkanStruct<VkPhysicalDeviceProperties2>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2);
    // Chaining the driver structure makes the one query below fill both, so the device type and
    // the driver id are known together.
    properties.pNext = &driver;
    vkGetPhysicalDeviceProperties2(candidate, &properties);
    // The first device that passes both tests is taken. If none does, physicalDevice_ stays null
    // and the check after the loop throws.
    if (properties.properties.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU &&
        driver.driverID == VK_DRIVER_ID_MESA_LLVMPIPE) {
      physicalDevice_ = candidate;
      driverName_ = std::string(properties.properties.deviceName) + ", " + driver.driverInfo;
      break;
    }
  }
  if (physicalDevice_ == VK_NULL_HANDLE) {
    throw VulkanUnavailable(std::string("no lavapipe device among ") + std::to_string(count) +
                            " Vulkan devices: install the Debian package " + driverPackage);
  }
  // Kept for memoryType, which searches this table on each request.
  vkGetPhysicalDeviceMemoryProperties(physicalDevice_, &memory_);
}

void VulkanDevice::createDevice() {
  std::uint32_t count = 0;
  vkGetPhysicalDeviceQueueFamilyProperties(physicalDevice_, &count, nullptr);
  std::vector<VkQueueFamilyProperties> families(count);
  vkGetPhysicalDeviceQueueFamilyProperties(physicalDevice_, &count, families.data());
  // The count is one past the last valid index and serves as "not found": with three families, a
  // value of 3 after the loop means none has graphics.
  queueFamily_ = count;
  for (std::uint32_t i = 0; i < count; ++i) {
    if ((families[i].queueFlags & VK_QUEUE_GRAPHICS_BIT) != 0) {
      queueFamily_ = i;
      break;
    }
  }
  if (queueFamily_ == count) {
    throw std::runtime_error("lavapipe offers no graphics queue");
  }
  const float priority = 1.0f;
  auto queue = vulkanStruct<VkDeviceQueueCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO);
  queue.queueFamilyIndex = queueFamily_;
  queue.queueCount = 1;
  queue.pQueuePriorities = &priority;
  // No device extensions or optional features are enabled, so recorded work has to do without
  // them.
  auto info = vulkanStruct<VkDeviceCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO);
  info.queueCreateInfoCount = 1;
  info.pQueueCreateInfos = &queue;
  check(vkCreateDevice(physicalDevice_, &info, nullptr, &device_), "vkCreateDevice");
  vkGetDeviceQueue(device_, queueFamily_, 0, &queue_);
  auto pool = vulkanStruct<VkCommandPoolCreateInfo>(VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO);
  // Transient suits submit, which allocates a command buffer for each call and frees it right
  // after use.
  pool.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
  pool.queueFamilyIndex = queueFamily_;
  check(vkCreateCommandPool(device_, &pool, nullptr, &commandPool_), "vkCreateCommandPool");
}

std::vector<std::string> VulkanDevice::takeValidationMessages() {
  std::vector<std::string> taken = std::move(messages_);
  // A moved-from vector is valid but its content is unspecified; clearing it makes sure no message
  // is handed out twice.
  messages_.clear();
  return taken;
}

std::uint32_t VulkanDevice::memoryType(std::uint32_t typeBits, VkMemoryPropertyFlags flags) const {
  for (std::uint32_t i = 0; i < memory_.memoryTypeCount; ++i) {
    // Bit i of typeBits allows memory type i, and the type has to have all the requested flags,
    // though it may have more. With typeBits 6 (binary 110), type 0 is passed over even if its
    // flags fit, and types 1 and 2 are tried in that order.
    if ((typeBits & (1u << i)) != 0 && (memory_.memoryTypes[i].propertyFlags & flags) == flags) {
      return i;
    }
  }
  throw std::runtime_error("lavapipe has no memory type for the request");
}

void VulkanDevice::submit(const std::function<void(VkCommandBuffer)>& record) {
  auto allocate =
      vulkanStruct<VkCommandBufferAllocateInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO);
  allocate.commandPool = commandPool_;
  allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
  allocate.commandBufferCount = 1;
  VkCommandBuffer commands = VK_NULL_HANDLE;
  check(vkAllocateCommandBuffers(device_, &allocate, &commands), "vkAllocateCommandBuffers");
  auto begin = vulkanStruct<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
  begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
  check(vkBeginCommandBuffer(commands, &begin), "vkBeginCommandBuffer");
  // The callback runs here, before submit returns, so it may capture the caller's locals by
  // reference. It must neither begin nor end the buffer, as both are done around it.
  record(commands);
  check(vkEndCommandBuffer(commands), "vkEndCommandBuffer");
  auto submitInfo = vulkanStruct<VkSubmitInfo>(VK_STRUCTURE_TYPE_SUBMIT_INFO);
  submitInfo.commandBufferCount = 1;
  submitInfo.pCommandBuffers = &commands;
  check(vkQueueSubmit(queue_, 1, &submitInfo, VK_NULL_HANDLE), "vkQueueSubmit");
  // No fence is passed above because this wait takes its place. A command buffer must not be freed
  // while it is pending, so the wait has to come before the free. It also means the work is
  // finished when the caller continues.
  check(vkQueueWaitIdle(queue_), "vkQueueWaitIdle");
  vkFreeCommandBuffers(device_, commandPool_, 1, &commands);
}

}  // namespace vulkan_test
