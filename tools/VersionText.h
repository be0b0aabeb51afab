// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// What `--version` prints on the renderer and the Standalone, in the GNU form that help2man
// reads for the man pages: the name, the version from VERSION, the copyright and the licence.

#include <string>

namespace tools
{
inline std::string versionText (const std::string& name)
{
    return name + " " + JucePlugin_VersionString
           + "\nCopyright (C) 2026 Kubro <support@kubro.audio>\n"
             "License AGPLv3+: GNU AGPL version 3 or later <https://gnu.org/licenses/agpl.html>.\n"
             "This is free software: you are free to change and redistribute it.\n"
             "There is NO WARRANTY, to the extent permitted by law.\n";
}
} // namespace tools
