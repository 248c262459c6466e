// Any validation report that a test does not expect fails that test.

#include <gtest/gtest.h>

#include "softgpu/validation/validation.h"

namespace {

const softgpu::ValidationHandler previous = softgpu::setValidationHandler(
    [](const std::string& message) { ADD_FAILURE() << "softgpu validation: " << message; });

}  // namespace
