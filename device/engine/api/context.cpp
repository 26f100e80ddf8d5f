/*
 * Forwards the public Context calls to the DescriptorLoop held in its Impl.
 */
#include "porvane2/context.h"

#include "device/engine/api/context_impl.h"

namespace porvane2 {

Context::Context() : impl_(std::make_unique<Impl>()) {}
// Defaulted here because unique_ptr needs the complete Impl to delete it.
Context::~Context() = default;

int Context::fd() {
  return impl_->loop.Fd();
}

void Context::process() {
  impl_->loop.Process();
}

void Context::run() {
  // Without a deadline; returns once the loop is no longer busy or is stopped.
  impl_->loop.Run(DescriptorLoop::Clock::time_point::max(), true);
}

void Context::run_for(std::chrono::milliseconds duration) {
  impl_->loop.Run(DescriptorLoop::Clock::now() + duration, false);
}

void Context::stop() {
  impl_->loop.Stop();
}

}  // namespace porvane2
