/*
 * Feeds OBJ text to parseObj, from strings or from fixture files, and checks the model or the
 * refusal that comes out. Accepted input is checked through the zero-based corner numbers in its
 * faces, or one step further through the vertices that buildObjMeshData makes from the model.
 * Refused input goes through rejectionOf, which turns the ContentError into text, so that tables
 * of damaged lines can be matched against a line number and a reason. The tests share nothing but
 * constant text.
 */
#include "content/obj_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "content/content_error.h"

namespace content {
namespace {

using ::testing::HasSubstr;

ObjModel parseText(const std::string& text) {
  std::istringstream input(text);
  return parseObj(input);
}

// Returns "accepted" when nothing is thrown, so a test that expects a refusal fails with a
// readable value. Exceptions of other types pass through and fail the test.
std::string rejectionOf(const std::string& text) {
  try {
    parseText(text);
  } catch (const ContentError& error) {
    return error.what();
  }
  return "accepted";
}

ObjModel parseFixture(const std::string& name) {
  // Binary mode keeps carriage returns as they are on platforms that translate line ends, so a
  // CRLF fixture reaches the parser unchanged.
  std::ifstream input(std::string(GLOWROOM_CONTENT_FIXTURES) + "/obj/" + name, std::ios::binary);
  // ASSERT_TRUE can't be used in a function that returns a value, so a missing file is recorded as
  // a failure and parsing still goes on.
  EXPECT_TRUE(input.is_open()) << name;
  return parseObj(input);
}

constexpr const char* threeCorners =
    "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nvn 0 0 1\n";

TEST(ParseObj, FaceCornersBecomeZeroBasedTriples) {
  std::string text;
  // Nine entries of each kind keep the numbers 1 to 9 in range, so each index in the face can
  // differ and a swapped field shows up.
  for (int i = 0; i < 9; ++i) {
    text += "v " + std::to_string(i) + " 0 0\nvt 0 0\nvn 0 0 1\n";
  }
  text += "f 1/2/3 4/5/6 7/8/9\n";
  const ObjModel model = parseText(text);
  ASSERT_EQ(model.faces.size(), 1u);
  const ObjFace& face = model.faces[0];
  for (std::uint32_t c = 0; c < 3; ++c) {
    // Corner c is written as 3c+1, 3c+2, 3c+3 and stored one lower: for c = 1, 4/5/6 becomes 3, 4,
    // 5.
    EXPECT_EQ(face.corners[c].position, 3 * c);
    EXPECT_EQ(face.corners[c].texcoord, 3 * c + 1);
    EXPECT_EQ(face.corners[c].normal, 3 * c + 2);
  }
}

TEST(ParseObj, IgnoresStatementsItDoesNotRead) {
  const std::string plain = std::string(threeCorners) + "f 1/1/1 2/2/1 3/3/1\n";
  // "vp" and "vtx" start like statements that are read, so a match on the first letters alone
  // would go wrong. The commented-out face would be out of range if it were parsed.
  const std::string decorated = std::string("# comment\nmtllib a.mtl\no Thing\ng group\n") +
                                threeCorners +
                                "vp 0.5\nvtx 1\nfoo\nl 1 2\ns off\nusemtl red\n\n"
                                "f 1/1/1 2/2/1 3/3/1\n#f 9/9/9 9/9/9 9/9/9\n";
  const MeshData expected = buildObjMeshData(parseText(plain));
  const MeshData actual = buildObjMeshData(parseText(decorated));
  // Has to stop the test on a mismatch, because memcmp below reads expected.size() vertices from
  // both arrays.
  ASSERT_EQ(actual.vertices.size(), expected.vertices.size());
  EXPECT_EQ(0, std::memcmp(actual.vertices.data(), expected.vertices.data(),
                           expected.vertices.size() * sizeof(core::Vertex)));
}

TEST(ParseObj, LastLineWithoutNewlineAndCarriageReturnsAreRead) {
  // The three corners are identical, which is accepted: a face of zero area is still a face.
  const ObjModel model = parseText("v 1 2 3\r\nvt 0.25 0.75\r\nvn 0 1 0\r\nf 1/1/1 1/1/1 1/1/1");
  ASSERT_EQ(model.positions.size(), 1u);
  EXPECT_EQ(model.positions[0].z, 3.0f);
  EXPECT_EQ(model.texcoords[0].v, 0.75f);
  EXPECT_EQ(model.faces.size(), 1u);
}

TEST(ParseObj, LinesUpToTheBufferLengthAreRead) {
  // 1,023 characters fit the 1,024-byte line buffer; one more does not.
  std::string longest = "v 1 2 3";
  longest.resize(objMaxLineLength, ' ');
  // The second position shows that reading resumes at the start of the next line after one of full
  // length.
  EXPECT_EQ(parseText(longest + "\nv 4 5 6\n").positions.size(), 2u);
  EXPECT_THAT(rejectionOf("# ok\n" + longest + " \nv 4 5 6\n"),
              HasSubstr("line 2: longer than 1023 characters"));
}

// One damaged input. The message is a fragment to be found in the error text, and the name becomes
// the last part of the test's name, so it must be unique and made of letters and digits.
struct Rejection {
  const char* name;
  std::string text;
  const char* message;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to show the parameter;
// otherwise it would fall back to dumping the bytes of the struct.
void PrintTo(const Rejection& c, std::ostream* out) {
  *out << c.name;
}

class ParseObjRejects : public ::testing::TestWithParam<Rejection> {};

TEST_P(ParseObjRejects, NamesTheLineAndTheReason) {
  EXPECT_THAT(rejectionOf(GetParam().text), HasSubstr(GetParam().message));
}

// A std::string rather than a pointer, so that + in the table below joins text.
const std::string prefix = threeCorners;  // lines 1 to 7

INSTANTIATE_TEST_SUITE_P(
    Malformed, ParseObjRejects,
    ::testing::Values(
        Rejection{"ShortPosition", "v 1 2\n", "line 1: position needs 3 numbers"},
        Rejection{"WordInNormal", prefix + "vn 0 x 1\n", "line 8: normal needs 3 numbers"},
        Rejection{"ShortTexcoord", "vt 0.5\n", "line 1: texture coordinate needs 2 numbers"},
        Rejection{"NotFinite", "v 1 nan 3\n", "line 1: position has a number that is not finite"},
        Rejection{"Overflow", "v 1 1e99 3\n", "not finite"},
        Rejection{"PositionOnly", prefix + "f 1 2 3\n", "line 8: face corner 1 is not"},
        Rejection{"NoTexcoord", prefix + "f 1//1 2//1 3//1\n", "line 8: face corner 1 is not"},
        Rejection{"NoNormal", prefix + "f 1/1/1 2/2/1 3/3\n", "line 8: face corner 3 is not"},
        Rejection{"TwoCorners", prefix + "f 1/1/1 2/2/1\n", "line 8: face corner 3 is not"},
        Rejection{"QuadWithShortFirstCorner", prefix + "v 1 1 0\nf 1/1 2/2/1 3/3/1 4/1/1\n",
                  "line 9: face corner 1 is not"},
        Rejection{"QuadWithBadThirdCorner", prefix + "v 1 1 0\nf 1/1/1 2/2/1 3//1 4/1/1\n",
                  "line 9: face corner 3 is not"},
        Rejection{"Zero", prefix + "f 1/1/1 2/0/1 3/3/1\n", "line 8: face corner 2: number 0"},
        Rejection{"Relative", prefix + "f -1/-1/-1 -2/-2/-1 -3/-3/-1\n",
                  "line 8: face corner 1: negative (relative) number -1"},
        Rejection{"HugeNumber", prefix + "f 1/1/1 2/2/1 3/3/99999999999999999999\n",
                  "line 8: face corner 3: number out of range"},
        Rejection{"PositionBeyond", prefix + "\nf 1/1/1 2/2/1 4/3/1\n",
                  "line 9: face corner 3: position number 4 is beyond the 3 positions"},
        Rejection{"NormalBeyond", "f 1/1/2 1/1/1 1/1/1\n" + prefix,
                  "line 1: face corner 1: normal number 2 is beyond the 1 normals"}),
    [](const auto& caseInfo) { return caseInfo.param.name; });

// A face line is read as far as its third full corner, as the scan
// "f %d/%d/%d %d/%d/%d %d/%d/%d" reads it: further corners are not split into more
// triangles, and anything after the third corner is ignored.
struct LongerFace {
  const char* name;
  const char* faceLine;
};

void PrintTo(const LongerFace& c, std::ostream* out) {
  *out << c.name;
}

class ParseObjLongerFace : public ::testing::TestWithParam<LongerFace> {};

TEST_P(ParseObjLongerFace, GivesItsFirstThreeCorners) {
  // Five positions, four texture coordinates and two normals put the complete fourth and fifth
  // corners in range, so those cases can't be decided by a range check.
  const std::string corners =
      "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nv 2 2 0\n"
      "vt 0 0\nvt 1 0\nvt 0 1\nvt 1 1\nvn 0 0 1\nvn 0 0 -1\n";
  const ObjModel model = parseText(corners + GetParam().faceLine + "\n");
  ASSERT_EQ(model.faces.size(), 1u);
  const ObjFace& face = model.faces[0];
  // The zero-based form of 2/1/1, 3/2/2 and 4/3/1, with which the face lines below all begin.
  const ObjCorner expected[3] = {{1, 0, 0}, {2, 1, 1}, {3, 2, 0}};
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(face.corners[c].position, expected[c].position) << "corner " << c + 1;
    EXPECT_EQ(face.corners[c].texcoord, expected[c].texcoord) << "corner " << c + 1;
    EXPECT_EQ(face.corners[c].normal, expected[c].normal) << "corner " << c + 1;
  }
  EXPECT_EQ(buildObjMeshData(model).vertices.size(), 3u);
}

// The last case ends in a corner without a normal and is accepted, whereas the same gap in one of
// the first three corners is a refusal.
INSTANTIATE_TEST_SUITE_P(
    BeyondTheThirdCorner, ParseObjLongerFace,
    ::testing::Values(LongerFace{"Quad", "f 2/1/1 3/2/2 4/3/1 5/4/2"},
                      LongerFace{"FiveCorners", "f 2/1/1 3/2/2 4/3/1 5/4/2 1/1/1"},
                      LongerFace{"CommentAfterTheThirdCorner", "f 2/1/1 3/2/2 4/3/1 # note"},
                      LongerFace{"TextRightAfterTheThirdCorner", "f 2/1/1 3/2/2 4/3/1x\r"},
                      LongerFace{"FourthCornerWithoutNormal", "f 2/1/1 3/2/2 4/3/1 5/4"}),
    [](const auto& caseInfo) { return caseInfo.param.name; });

TEST(ParseObj, ForwardReferencesWithinTheFileAreAccepted) {
  // The face comes before the entries it names, so its numbers can't be judged until the input has
  // been read to its end.
  const ObjModel model = parseText("f 1/1/1 2/2/1 3/3/1\n" + prefix);
  EXPECT_EQ(model.faces.size(), 1u);
}

TEST(BuildObjMeshData, OneVertexPerCornerWithNormalColourAndFlippedV) {
  const ObjModel model = parseText(
      "v 1 2 3\nv 4 5 6\nv 7 8 9\nvt 0.25 0.75\nvt 1 0\nvn 0 1 0\nvn 0 0 -1\n"
      "f 1/1/1 2/2/2 3/1/1\nf 3/2/2 2/1/1 1/1/1\n");
  const MeshData mesh = buildObjMeshData(model);
  ASSERT_EQ(mesh.vertices.size(), 6u);
  // Vertices aren't shared between faces: 1/1/1 occurs in both and yields vertex 0 as well as
  // vertex 5.
  EXPECT_THAT(mesh.indices, ::testing::ElementsAre(0, 1, 2, 3, 4, 5));

  const core::Vertex& first = mesh.vertices[0];
  EXPECT_EQ(first.pos.x, 1.0f);
  EXPECT_EQ(first.pos.z, 3.0f);
  EXPECT_EQ(first.pos.w, 1.0f);
  // The colour field carries the normal, here 0 1 0, with w set to 1.
  EXPECT_EQ(first.color.y, 1.0f);
  EXPECT_EQ(first.color.w, 1.0f);
  EXPECT_EQ(first.texcoord.x, 0.25f);
  // v is flipped to 1 - v: 0.75 in the text becomes 0.25.
  EXPECT_EQ(first.texcoord.y, 0.25f);
  EXPECT_EQ(first.texcoord.z, 0.0f);
  EXPECT_EQ(first.texcoord.w, 0.0f);

  const core::Vertex& fourth = mesh.vertices[3];  // second face, corner 1: 3/2/2
  EXPECT_EQ(fourth.pos.y, 8.0f);
  EXPECT_EQ(fourth.color.z, -1.0f);
  EXPECT_EQ(fourth.texcoord.y, 1.0f);
}

TEST(BuildObjMeshData, RejectsCornersOutsideTheLists) {
  ObjModel model = parseText(std::string(threeCorners) + "f 1/1/1 2/2/1 3/3/1\n");
  // Emptying the list after parsing gives a model that parseObj would have refused, so this
  // reaches the check in buildObjMeshData itself.
  model.normals.clear();
  EXPECT_THROW(buildObjMeshData(model), ContentError);
}

TEST(ObjFromOtherExporters, BlenderTriangulatedCube) {
  const ObjModel model = parseFixture("blender_style_cube_triangulated.obj");
  EXPECT_EQ(model.positions.size(), 8u);
  EXPECT_EQ(model.texcoords.size(), 14u);
  EXPECT_EQ(model.normals.size(), 6u);
  const MeshData mesh = buildObjMeshData(model);
  // Six sides of two triangles with three corners each make 36.
  ASSERT_EQ(mesh.vertices.size(), 36u);
  // Every corner's normal is the direction of its face: the corner lies on that side.
  for (const core::Vertex& v : mesh.vertices) {
    // This is the dot product of the position and the normal held in the colour. For a side at
    // distance 1 from the origin it is 1; a normal pointing the opposite way would give -1.
    EXPECT_FLOAT_EQ(v.pos.x * v.color.x + v.pos.y * v.color.y + v.pos.z * v.color.z, 1.0f);
  }
}

TEST(ObjFromOtherExporters, MaxPlaneWithCrLfAndThreeComponentTexcoords) {
  const MeshData mesh = buildObjMeshData(parseFixture("max_style_plane_crlf.obj"));
  ASSERT_EQ(mesh.vertices.size(), 6u);
  EXPECT_EQ(mesh.vertices[2].pos.x, 10.0f);
  EXPECT_EQ(mesh.vertices[2].pos.z, -10.0f);
  EXPECT_EQ(mesh.vertices[2].texcoord.x, 1.0f);
  EXPECT_EQ(mesh.vertices[2].texcoord.y, 0.0f);
  EXPECT_EQ(mesh.vertices[2].color.y, 1.0f);
}

TEST(ObjFromOtherExporters, QuadsGiveTheirFirstThreeCorners) {
  // "f 1/1/1 5/5/1 7/9/1 3/3/1" and "f 4/4/2 3/3/2 7/10/2 8/13/2": one triangle each.
  const ObjModel model = parseFixture("blender_style_cube_quads.obj");
  ASSERT_EQ(model.faces.size(), 2u);
  // The third corner, 7/9/1, is stored as 6 and 8, and the fourth, 3/3/1, is dropped.
  EXPECT_EQ(model.faces[0].corners[2].position, 6u);
  EXPECT_EQ(model.faces[0].corners[2].texcoord, 8u);
  EXPECT_EQ(model.faces[1].corners[0].position, 3u);
  const MeshData mesh = buildObjMeshData(model);
  ASSERT_EQ(mesh.vertices.size(), 6u);
  for (const core::Vertex& v : mesh.vertices) {
    EXPECT_FLOAT_EQ(v.pos.x * v.color.x + v.pos.y * v.color.y + v.pos.z * v.color.z, 1.0f);
  }
}

TEST(ObjFromOtherExporters, MissingTexcoordsAreRefusedWithTheirLine) {
  // ThrowsMessage calls what it is given, hence the lambda; it checks the exception type as well
  // as the text.
  EXPECT_THAT([] { parseFixture("no_texcoords_triangle.obj"); },
              ::testing::ThrowsMessage<ContentError>(HasSubstr("line 7: face corner 1 is not")));
}

}  // namespace
}  // namespace content
