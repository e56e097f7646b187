// Short texts of scene values for test expectations and failure messages.
#pragma once

#include <ostream>
#include <string>

#include "chess/position.h"
#include "scene/model/scene.h"
#include "wire/scene_json.h"

namespace tarn::scene {

// Uses the wire's own style text, so an expectation matches exactly what the page receives.
inline std::string styleName(const Primitive& p) { return wire::wireStyle(p); }

inline std::string roleName(const Primitive& p) { return std::string(wire::wireName(p.role)); }

inline std::string cardKindName(CardKind kind) { return std::string(wire::wireName(kind)); }

// "kind role style", then the parts present: "@e5", "e2-e4", "#2", "'text'",
// "primary/secondary", "hovered" or "normal".
inline std::string describe(const Primitive& p) {
  // Starts with kind, role and style, then appends each present part in a fixed order; for
  // example, an arrow with from e2 and to e4 gets " e2-e4".
  std::string out = std::string(wire::wireName(p.kind())) + " " + roleName(p) + " " +
                    styleName(p);
  if (p.square) out += " @" + chess::squareName(*p.square);
  if (p.from || p.to) {
    // Either end may be missing; a missing one leaves its side of the dash empty, as in "-e4".
    out += " " + (p.from ? chess::squareName(*p.from) : std::string()) + "-" +
           (p.to ? chess::squareName(*p.to) : std::string());
  }
  if (p.sequence) out += " #" + std::to_string(*p.sequence);
  if (p.text) out += " '" + *p.text + "'";
  // Printed when either text is set; a missing one is left empty, as in "a/".
  if (p.primary || p.secondary) out += " " + p.primary.value_or("") + "/" + p.secondary.value_or("");
  // The emphasis name is looked up by the enum's index in kEmphasisNames.
  if (p.emphasis) out += std::string(" ") + std::string(kEmphasisNames[static_cast<std::size_t>(*p.emphasis)]);
  return out;
}

// These overloads let gtest print primitives and card kinds in failure messages as these short
// texts rather than as raw bytes.
inline void PrintTo(const Primitive& p, std::ostream* os) { *os << describe(p); }
inline void PrintTo(CardKind kind, std::ostream* os) { *os << cardKindName(kind); }

}  // namespace tarn::scene
