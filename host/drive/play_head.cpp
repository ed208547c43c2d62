/*
 * Decides stop and resume from the state Query reports, then leaves the move itself to the derived
 * head's Pause, End or Continue. A failed Query is returned before anything moves.
 */
#include "host/drive/play_head.h"

namespace host {

APIRET PlayHead::Stop() {
  State state = State::Idle;
  if (const APIRET rc = Query(state); rc != NO_ERROR) return rc;
  switch (state) {
    case State::Playing:
      return Pause();
    case State::Paused:
      return End();
    case State::Idle:
      break;
  }
  // An idle head has nothing to stop, which counts as success.
  return NO_ERROR;
}

APIRET PlayHead::Resume() {
  State state = State::Idle;
  if (const APIRET rc = Query(state); rc != NO_ERROR) return rc;
  switch (state) {
    case State::Paused:
      return Continue();
    case State::Playing:
      return NO_ERROR;
    case State::Idle:
      break;
  }
  return ERROR_DRV_GENERAL_FAILURE;
}

bool PlayHead::Playing() {
  State state = State::Idle;
  return Query(state) == NO_ERROR && state == State::Playing;
}

}  // namespace host
