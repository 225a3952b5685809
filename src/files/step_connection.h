// SPDX-License-Identifier: BSD-3-Clause
// Finding the connection a read or write step works on.
#pragma once

#include "files/connection.h"

namespace fluxcal {

enum class StepDirection { read, write };

// The unit a read or write step names: a unit number, or the default-unit marker, which stands
// for standard input in a read step and standard output in a write step.
class StepUnit {
  public:
    constexpr StepUnit(UnitNumber number) : number_(number), is_default_(false) {}
    static constexpr StepUnit default_marker() { return StepUnit(); }
    constexpr bool is_default() const { return is_default_; }
    constexpr UnitNumber number() const { return number_; }

  private:
    constexpr StepUnit() : number_(0), is_default_(true) {}
    UnitNumber number_;
    bool is_default_;
};

inline constexpr StepUnit default_unit = StepUnit::default_marker();

// The unit's connection, made the step locus's current connection before its access mode is
// checked against the direction of the step.
Connection& connection_for_step(StepUnit unit, StepDirection direction);

}  // namespace fluxcal
