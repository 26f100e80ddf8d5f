/*
 * Expands the PORVANE_API_ERRORS list into one switch case per error, so number and text stay
 * paired.
 */
#include "device/engine/api_errors.h"

std::string ApiErrorText(int number) {
  switch (number) {
#define PORVANE_API_ERROR_CASE(constant, number, text) \
  case number:                                         \
    return text;
    PORVANE_API_ERRORS(PORVANE_API_ERROR_CASE)
#undef PORVANE_API_ERROR_CASE
    default:
      return {};
  }
}
