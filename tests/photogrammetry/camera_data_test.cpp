#include "photogrammetry/camera_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/errors.h"

namespace quorv::photogrammetry {
namespace {

TEST(CameraDataFile, TwelveItemsACameraWithQuotedTexts) {
  const std::vector<CameraRecord> cameras = ParseCameraDataFile(
      "101,x,0.2045,0.01,-0.02,1.5,1000,2000,3000,\"img_101\",\"c:\\data\\a b.hdr\",\"G6\"\r\n"
      "7,3.5,0.007,0,0,0,1,2,3,stem_07,e:\\lk\\s7.hdr,T\n",
      "cam.csv");
  ASSERT_EQ(cameras.size(), 2u);
  EXPECT_EQ(cameras[0].ImageId, 101);
  EXPECT_EQ(cameras[0].CameraConstant, 0.2045);
  EXPECT_EQ(cameras[0].Kappa, 1.5);
  EXPECT_EQ(cameras[0].Z0, 3000.0);
  EXPECT_EQ(cameras[0].ImageName, "img_101");
  EXPECT_EQ(cameras[0].HeaderPath, "c:\\data\\a b.hdr");
  EXPECT_EQ(cameras[0].Prefix, "G6");
  EXPECT_EQ(cameras[1].Record, 2);
  EXPECT_EQ(cameras[1].HeaderPath, "e:\\lk\\s7.hdr");
  EXPECT_EQ(PointHeaderFileName(cameras[1]), "T_stem_07.txt");
  EXPECT_EQ(PointHeaderLine(cameras[1], {6790000.25, 3450000.5, 1.3}),
            "7,e:\\lk\\s7.hdr,6790000.25,3450000.5,1.3");
  EXPECT_TRUE(ParseCameraDataFile("\r\n", "cam.csv").empty());
}

TEST(CameraDataFile, AMalformedRecordIsRefusedByNumber) {
  const char* const cases[] = {
      "1,x,0.1,0,0,0,1,2,3,a,b,c\n2,x,0.1,0,0,0,1,2,3,a,b\n",  // cut short
      "1,x,0.1,0,0,0,1,2,3,a,b,c\n2,x,zero,0,0,0,1,2,3,a,b,c\n",
      "1,x,0.1,0,0,0,1,2,3,a,b,c\n2.5e10,x,0.1,0,0,0,1,2,3,a,b,c\n",
  };
  for (const char* content : cases) {
    SCOPED_TRACE(content);
    try {
      ParseCameraDataFile(content, "cam.csv");
      ADD_FAILURE() << "accepted";
    } catch (const common::InputError& error) {
      EXPECT_EQ(error.message().rfind("camera record 2", 0), 0u) << error.message();
    }
  }
}

TEST(CameraFrames, StrictBoundsPerCameraConstant) {
  struct Case {
    double c, x, y;
    bool inside;
  };
  const Case aerial[] = {
      {0.2045, 0.0899, -0.0899, true}, {0.2045, 0.09, 0.0, false},    {0.2045, 0.0, -0.09, false},
      {0.105, 0.05, 0.034, true},      {0.105, 0.05, -0.0335, false}, {0.105, 0.0, 0.03402, false},
      {0.105, 0.05175, 0.0, false},    {0.105, 0.0, -0.03347, true},  {0.15, 0.1149, -0.1149, true},
      {0.15, 0.115, 0.0, false},       {0.204, 0.1, 0.0, true},       {0.106, 0.06, 0.0, true},
  };
  for (const Case& c : aerial) {
    SCOPED_TRACE(testing::Message() << c.c << " " << c.x << " " << c.y);
    EXPECT_EQ(InsideAerialFrame(c.c, c.x, c.y), c.inside);
  }
  EXPECT_TRUE(TerrestrialFrameTested(0.007));
  EXPECT_FALSE(TerrestrialFrameTested(0.006));
  EXPECT_FALSE(TerrestrialFrameTested(0.0153));
  EXPECT_TRUE(InsideTerrestrialFrame(0.003588, -0.002691));
  EXPECT_FALSE(InsideTerrestrialFrame(0.003589, 0.0));
  EXPECT_FALSE(InsideTerrestrialFrame(0.0, -0.002692));
}

CameraRecord LookingDown(double c, XyzRecord at) {
  CameraRecord camera;
  camera.CameraConstant = c;
  camera.X0 = at.X;
  camera.Y0 = at.Y;
  camera.Z0 = at.Z;
  return camera;
}

TEST(AerialCameraSees, OnlyPointsInFrontInsideTheFrame) {
  // Looking straight down from 1000 m above: x = c dX / 1000.
  const XyzRecord point{5000.0, 7000.0, 150.0};
  EXPECT_TRUE(AerialCameraSees(LookingDown(0.2045, {5000.0 - 400.0, 7000.0, 1150.0}), point));   // x = 0.0818
  EXPECT_FALSE(AerialCameraSees(LookingDown(0.2045, {5000.0 - 450.0, 7000.0, 1150.0}), point));  // 0.092
  const CameraProjection p =
      ProjectWithCamera(LookingDown(0.2045, {4600.0, 7000.0, 1150.0}), {1, 0, 0, 0, 1, 0, 0, 0, 1}, point);
  EXPECT_NEAR(p.x, 0.2045 * 0.4, 1e-12);
  EXPECT_EQ(p.q, -1000.0);
  // The point behind the camera (above it) would land in the frame's centre: not seen.
  EXPECT_FALSE(AerialCameraSees(LookingDown(0.2045, {5000.0, 7000.0, 100.0}), point));
  // A camera constant of 0 projects to the centre with q = 0: not seen.
  EXPECT_FALSE(AerialCameraSees(LookingDown(0.0, {5000.0, 7000.0, 1150.0}), point));
}

TEST(Ring, TwentyOneAccumulatedAnglesAndTheClosingChord) {
  const std::vector<double> angles = RingAngles();
  ASSERT_EQ(angles.size(), 21u);
  EXPECT_EQ(angles.front(), -3.14159265358979);
  EXPECT_NEAR(angles.back(), -3.14159265358979 + 6.0, 1e-12);
  EXPECT_NEAR(angles.back() + kRingStep, 3.1584, 1e-4);
  const XyzRecord p = RingPoint({10.0, 20.0, 1.3}, 0.0);
  EXPECT_DOUBLE_EQ(p.X, 10.095);
  EXPECT_EQ(p.Y, 20.0);
  EXPECT_EQ(p.Z, 1.3);
}

// A close-range camera 1 m above the ring centre, looking down, its x axis turned (kappa) toward
// the direction of the last ring point and moved back by `offset` along it: the last ring point
// has the largest x, the first the second largest.
CameraRecord RingCamera(double offset, double c = 0.007) {
  const double kappa = RingAngles().back();
  CameraRecord camera =
      LookingDown(c, {100.0 - offset * std::cos(kappa), 200.0 - offset * std::sin(kappa), 2.3});
  camera.Kappa = kappa;
  return camera;
}

TEST(TerrestrialCameraSeesRing, EveryRingPointInFrameAndInFront) {
  const XyzRecord centre{100.0, 200.0, 1.3};
  // x of the last point is 0.007 (offset + 0.095), of the first 0.007 (offset + 0.0912).
  EXPECT_TRUE(TerrestrialCameraSeesRing(RingCamera(0.41), centre));
  EXPECT_FALSE(TerrestrialCameraSeesRing(RingCamera(0.4195), centre));  // only the 21st is out
  EXPECT_FALSE(TerrestrialCameraSeesRing(RingCamera(0.43), centre));
  // Facing away: the ring lies behind it.
  CameraRecord away = RingCamera(0.0);
  away.Z0 = 0.3;
  EXPECT_FALSE(TerrestrialCameraSeesRing(away, centre));
  // A camera constant without a frame test is accepted as it is, even facing away.
  away.CameraConstant = 0.0153;
  EXPECT_TRUE(TerrestrialCameraSeesRing(away, centre));
}

TEST(CameraNamesUsable, RefusesNamesThatLeaveTheFolderOrBreakTheLine) {
  struct Case {
    const char* prefix;
    const char* image;
    const char* header;
    bool usable;
  };
  const Case cases[] = {
      {"G6", "img_01", "c:\\data\\G6\\img 01.hdr", true},
      {"G6", "..", "h.hdr", false},
      {"a..b", "x", "h.hdr", false},
      {"G6", "sub/x", "h.hdr", false},
      {"G6\\x", "x", "h.hdr", false},
      {"c:", "x", "h.hdr", false},
      {"G6", "x\ty", "h.hdr", false},
      {"G6", "x\"", "h.hdr", false},
      {"G6", "x", "a,b.hdr", false},
      {"G6", "x", "a\"b.hdr", false},
      {"G6", "x", "a\rb.hdr", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.prefix) + "|" + c.image + "|" + c.header);
    CameraRecord camera;
    camera.Prefix = c.prefix;
    camera.ImageName = c.image;
    camera.HeaderPath = c.header;
    EXPECT_EQ(CameraNamesUsable(camera), c.usable);
  }
  EXPECT_EQ(AerialFindMessage(6), "Written 6 files in c:\\Data\\Imafiles");
}

}  // namespace
}  // namespace quorv::photogrammetry
