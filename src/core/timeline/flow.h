#pragma once
// Marks, jumps and the outcomes of waits: a step may carry a label, a "jump"
// step sends the flow back (or on) to a label once, N times or until the run
// is stopped, and a step that waits for something may say where the flow
// goes when it times out or when what it waits for shows. Jumps name labels,
// never positions, so moving steps never breaks one.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/result.h"

namespace orvane::timeline {

struct Event;

inline constexpr size_t MaxLabelChars = 40;
inline constexpr int64_t MaxJumpTimes = 10000;  // 0: until the run is stopped
inline constexpr std::string_view DefaultOnTimeout = "fail";
inline constexpr std::string_view DefaultOnFound = "next";

// Steps that wait for something and so may carry outcome rules: colour and
// picture waits, and any step whose window is waited for.
bool TakesOutcome(const Event& e);

// The label, jump and outcome fields of one step: none, or the message
// after "n: ".
std::optional<std::string> CheckFlowFields(const Event& e);

// The rules over the whole macro: labels unique, every jump's label there,
// no loop without time in it. None, or "n: ..." for the first step at fault.
Status CheckFlow(const std::vector<Event>& events);

// Before step i is deleted: its label goes to the step after it (at the end,
// the one before) when that step has none, so that every jump to it still
// lands where the deleted step was.
void PassLabelOn(std::vector<Event>& events, size_t i);

// Position of each labelled step (0-based).
using Marks = std::unordered_map<std::string_view, size_t>;
Marks MarksOf(const std::vector<Event>& events);

}  // namespace orvane::timeline
