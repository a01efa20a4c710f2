/*
 * Drains posted messages in rounds, rechecking quit and queue before each one; maxRounds stops
 * handlers that keep reposting.
 */
#include "platform/win/HeadlessBinding.h"

namespace ardentis::platform {

std::size_t HeadlessBinding::RunUntilIdle(std::size_t maxRounds) {
  std::size_t delivered = 0;
  for (std::size_t round = 0; round < maxRounds && !QuitRequested() && HasPostedMessages();
       ++round) {
    delivered += DispatchPostedMessages();
  }
  return delivered;
}

}  // namespace ardentis::platform
