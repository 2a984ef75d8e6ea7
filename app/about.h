// Who publishes Korvo and where: the texts and addresses of the About box
// and the donation button, kept together so they are changed in one place.
#pragma once

namespace about {

constexpr const char kVersion[] = KORVO_VERSION; // the project version in CMakeLists.txt
constexpr const char kSubtitle[] = "Management tool for BA2 archive files";
constexpr const char kModSiteName[] = "Example Mods";
constexpr const char kProgramPageUrl[] = "https://mods.example.org/korvo";
constexpr const char kMakerCredit[] = "Made by the Korvo team";
constexpr const char kDonationUrl[] = "https://donate.example.org/korvo";
constexpr const char kLz4HomeUrl[] = "https://lz4.org/";

} // namespace about
