// What a Context is inside: the loop its Devices share.
#pragma once

#include "device/engine/api/descriptor_loop.h"
#include "porvane2/context.h"

struct porvane2::Context::Impl {
  DescriptorLoop loop;
};
