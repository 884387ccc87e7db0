/*
 * Brings the shared test helpers into the engine tests' namespace, so that they can be written as
 * test::Fixture or test::VirtualClock.
 */
#pragma once
#include <filesystem>
#include <string_view>

#include "engine/Engine.h"
#include "engine/LogOutput.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestFiles.h"
#include "tests/support/VirtualClock.h"

namespace kiln::test {

using corvid::test::LogCapture;
using corvid::test::TempDir;
using corvid::test::VirtualClock;
using corvid::test::WriteFile;
inline std::filesystem::path Fixture(std::string_view name) { return corvid::test::FixturePath(name); }

}  // namespace kiln::test
