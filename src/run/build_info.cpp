// SPDX-License-Identifier: BSD-3-Clause
#include "run/build_info.h"

#include "fluxcal/build_facts.h"
#include "run/extended.h"

namespace fluxcal {
namespace {

#define FLUXCAL_TEXT(x) #x
// The arguments pass through this macro so that they expand before # turns them into text;
// FLUXCAL_TEXT(__GNUC__) alone would give the macro's name. With 12, 2 and 0 the adjacent literals
// join to "12.2.0".
#define FLUXCAL_DOTTED(a, b, c) FLUXCAL_TEXT(a) "." FLUXCAL_TEXT(b) "." FLUXCAL_TEXT(c)
// Clang also defines the GNU macros (as GCC 4.2), so it is asked first.
#if defined(__clang__)
constexpr std::string_view compiler =
    "Clang " FLUXCAL_DOTTED(__clang_major__, __clang_minor__, __clang_patchlevel__);
#elif defined(__GNUC__)
constexpr std::string_view compiler =
    "GCC " FLUXCAL_DOTTED(__GNUC__, __GNUC_MINOR__, __GNUC_PATCHLEVEL__);
#else
constexpr std::string_view compiler = "unknown";
#endif
#undef FLUXCAL_DOTTED
#undef FLUXCAL_TEXT

constexpr std::string_view licence = "BSD-3-Clause";

}  // namespace

// The values are matched to BuildInfo's members by position, and most are string views, so two
// swapped lines would still compile.
BuildInfo build_info() {
    return {build_facts::version,
            build_facts::commit,
            build_facts::dirty,
            extended_format_kind,
            compiler,
            licence};
}

// The suffix depends on the dirty flag alone, so a dirty build whose commit is "unknown" reads
// "unknown-dirty".
std::string commit_text(const BuildInfo& info) {
    std::string text(info.commit);
    if (info.dirty) text += "-dirty";
    return text;
}

std::string version_text(const BuildInfo& info) {
    std::string text = "fluxcal ";
    text += info.version;
    text += " (commit " + commit_text(info) + ")\n";
    text += "extended arithmetic: ";
    text += info.extended;
    text += "\ncompiler: ";
    text += info.compiler;
    text += "\nCopyright (c) 2026, the fluxcal developers.\nLicense ";
    text += info.licence;
    text += ": <https://spdx.org/licenses/";
    text += info.licence;
    text +=
        ".html>\n"
        "This is free software: you are free to change and redistribute it.\n"
        "There is NO WARRANTY, to the extent permitted by law.\n";
    return text;
}

}  // namespace fluxcal
