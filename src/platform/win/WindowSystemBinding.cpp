/*
 * Keeps the process-wide binding in one atomic pointer that is never null: installing nullptr
 * stores the built-in binding, so readers dereference it unchecked.
 */
#include "platform/win/WindowSystemBinding.h"

#include <atomic>

namespace ardentis::platform {
namespace {

// Without a toolkit: notices are ignored, boxes go to standard error, addresses to xdg-open.
class BuiltInBinding : public WindowSystemBinding {};

BuiltInBinding& BuiltIn() {
  static BuiltInBinding binding;
  return binding;
}

std::atomic<WindowSystemBinding*>& Installed() {
  static std::atomic<WindowSystemBinding*> binding{&BuiltIn()};
  return binding;
}

}  // namespace

MessageBoxPresenter& WindowSystemBinding::MessageBoxes() {
  static StandardErrorMessageBoxPresenter presenter;
  return presenter;
}

UrlOpener& WindowSystemBinding::Urls() {
  static LaunchingUrlOpener opener;
  return opener;
}

WindowSystemBinding* InstallWindowSystemBinding(WindowSystemBinding* binding) {
  // A single exchange swaps the pointer and yields the old one, which ScopedWindowSystemBinding
  // puts back when it ends.
  return Installed().exchange(binding != nullptr ? binding : &BuiltIn());
}

WindowSystemBinding& CurrentWindowSystemBinding() {
  return *Installed().load();
}

}  // namespace ardentis::platform
