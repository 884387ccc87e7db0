/*
 * Drives an Input by hand, with no engine behind it, to pin down how long each kind of reported
 * state lasts. The tests feed raw events through SetKey, SetMouse and SetTouches and read them
 * back through the getters, while BeginFrame marks the step to the next frame. Held state survives
 * that call; down and up edges, touch movement and finished touches do not. Order therefore
 * matters: an event belongs to the frame opened by the last BeginFrame before it.
 */
#include "engine/Input.h"

#include <gtest/gtest.h>

namespace kiln {
namespace {

TEST(Input, KeyEdgesLastOneFrame) {
  Input input;
  input.BeginFrame();
  input.SetKey("Escape", true);
  EXPECT_TRUE(input.GetKey("Escape"));
  EXPECT_TRUE(input.GetKeyDown("Escape"));
  EXPECT_TRUE(input.anyKeyDown());
  EXPECT_FALSE(input.GetKeyUp("Escape"));

  input.BeginFrame();
  EXPECT_TRUE(input.GetKey("Escape")) << "held across frames";
  EXPECT_FALSE(input.GetKeyDown("Escape"));
  input.SetKey("Escape", true);
  EXPECT_FALSE(input.GetKeyDown("Escape")) << "pressing a held key again is no new press";

  input.BeginFrame();
  input.SetKey("Escape", false);
  EXPECT_FALSE(input.GetKey("Escape"));
  EXPECT_TRUE(input.GetKeyUp("Escape"));
  EXPECT_FALSE(input.anyKey());

  input.BeginFrame();
  EXPECT_FALSE(input.GetKeyUp("Escape"));
  input.SetKey("Space", false);
  EXPECT_FALSE(input.GetKeyUp("Space")) << "releasing a key that was never down";

  // Down and up within one frame: both edges, not held.
  input.SetKey("A", true);
  input.SetKey("A", false);
  EXPECT_TRUE(input.GetKeyDown("A"));
  EXPECT_TRUE(input.GetKeyUp("A"));
  EXPECT_FALSE(input.GetKey("A"));
  EXPECT_FALSE(input.GetKey("a")) << "key names are exact";
}

TEST(Input, MouseButtonsAndPosition) {
  Input input;
  input.SetMouse(1, true, 10, 20);
  EXPECT_TRUE(input.GetMouseButton(1));
  EXPECT_TRUE(input.GetMouseButtonDown(1));
  EXPECT_FALSE(input.GetMouseButton(0));
  EXPECT_EQ(input.mousePosition(), (Vector3{10, 20, 0}));
  input.BeginFrame();
  EXPECT_FALSE(input.GetMouseButtonDown(1));
  EXPECT_TRUE(input.GetMouseButton(1));
  input.SetMouse(1, false, 11, 21);
  EXPECT_TRUE(input.GetMouseButtonUp(1));
  EXPECT_EQ(input.mousePosition(), (Vector3{11, 21, 0}));
  // Numbers outside the button range are ignored rather than stored, so asking about them answers
  // false and does not throw.
  for (int bad : {-1, 3, 100}) {
    input.SetMouse(bad, true, 0, 0);
    EXPECT_FALSE(input.GetMouseButton(bad));
    EXPECT_FALSE(input.GetMouseButtonDown(bad));
  }
}

TEST(Input, TouchPhasesAcrossFrames) {
  Input input;
  input.SetTouches({{.fingerId = 0, .x = 1, .y = 2, .phase = TouchPhase::Began},
                    {.fingerId = 1, .x = 5, .y = 5, .phase = TouchPhase::Began}});
  ASSERT_EQ(input.touchCount(), 2);

  input.BeginFrame();
  ASSERT_EQ(input.touchCount(), 2);
  EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Stationary) << "not updated since it began";

  // Deltas are measured per finger from its last position: finger 0 goes from (1, 2) to (4, 6),
  // which gives 3 and 4.
  input.SetTouches({{.fingerId = 0, .x = 4, .y = 6, .phase = TouchPhase::Moved},
                    {.fingerId = 1, .x = 5, .y = 5, .phase = TouchPhase::Ended}});
  EXPECT_FLOAT_EQ(input.GetTouch(0).deltaX, 3);
  EXPECT_FLOAT_EQ(input.GetTouch(0).deltaY, 4);

  // BeginFrame removes the ended touch, so the list shrinks to one and index 1 is out of range
  // below.
  input.BeginFrame();
  ASSERT_EQ(input.touchCount(), 1) << "the ended touch was seen for one frame";
  EXPECT_EQ(input.GetTouch(0).fingerId, 0);
  EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Stationary);
  EXPECT_FLOAT_EQ(input.GetTouch(0).deltaX, 0);
  EXPECT_THROW(input.GetTouch(1), std::out_of_range);

  input.SetTouches({{.fingerId = 0, .x = 4, .y = 6, .phase = TouchPhase::Canceled}});
  input.BeginFrame();
  EXPECT_EQ(input.touchCount(), 0);
}

}  // namespace
}  // namespace kiln
