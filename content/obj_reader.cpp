/*
 * Parses OBJ text line by line into positions, texture coordinates, normals and faces, then
 * expands the faces into vertices and indices. parseObj gives each line to parseLine, which
 * chooses a scan by the tag and ignores other lines. Face numbers are compared with the lists only
 * after the last line, so a face may come before the points it names; the line of each face is
 * kept so that these late errors can still report it. buildObjMeshData checks the ranges again,
 * since it takes any model, not just one from parseObj.
 */
#include "content/obj_reader.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

#include "content/content_error.h"

namespace content {
namespace {

// Reads a line the way scanf reads its input: a number skips leading white space, a
// literal must match at once, and scanning stops at the first mismatch.
class LineScanner {
 public:
  explicit LineScanner(const char* text) : at_(text) {}

  bool literal(char c) {
    if (*at_ != c) {
      return false;
    }
    ++at_;
    return true;
  }

  bool number(float& value) {
    char* end = nullptr;
    value = std::strtof(at_, &end);
    return advance(end);
  }

  bool number(long& value) {
    char* end = nullptr;
    // strtol sets errno only on failure, so an old ERANGE has to be cleared first.
    errno = 0;
    value = std::strtol(at_, &end, 10);
    // The width of long differs between platforms: ERANGE catches what long cannot hold, the INT
    // limits catch the rest. A hugely negative number also becomes LONG_MAX and is reported as out
    // of range, not as negative.
    if (errno == ERANGE || value > INT_MAX || value < INT_MIN) {
      value = LONG_MAX;  // outside any list; reported as out of range
    }
    return advance(end);
  }

 private:
  bool advance(char* end) {
    // strtof and strtol leave end at the start of the text when they find no number; the position
    // then stays where it was.
    if (end == at_) {
      return false;
    }
    at_ = end;
    return true;
  }

  const char* at_;
};

[[noreturn]] void reject(int line, const std::string& reason) {
  throw ContentError("line " + std::to_string(line) + ": " + reason);
}

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

bool startsWithTag(const char* text, std::string_view tag) {
  // The blank after the tag keeps "v" from matching "vn" or "vt". Reading text[tag.size()] stays
  // inside the string, because it happens only after the tag matched and is at worst the
  // terminating null.
  return std::string_view(text).starts_with(tag) && isBlank(text[tag.size()]);
}

template <std::size_t N>
void scanFloats(const char* text, std::size_t tagLength, float (&values)[N], int line,
                const char* what) {
  LineScanner scanner(text + tagLength);
  for (float& value : values) {
    if (!scanner.number(value)) {
      reject(line, std::string(what) + " needs " + std::to_string(N) + " numbers");
    }
    // strtof accepts "inf" and "nan", and turns an overflow such as 1e99 into infinity.
    if (!std::isfinite(value)) {
      reject(line, std::string(what) + " has a number that is not finite");
    }
  }
}

// A face corner's file number, 1-based and absolute; the range check against the lists
// comes after the whole file is read.
std::uint32_t cornerIndex(long number, int line, int corner) {
  const std::string where = "face corner " + std::to_string(corner + 1) + ": ";
  if (number == 0) {
    reject(line, where + "number 0 (numbers start at 1)");
  }
  if (number < 0) {
    reject(line,
           where + "negative (relative) number " + std::to_string(number) + " is not accepted");
  }
  if (number == LONG_MAX) {
    reject(line, where + "number out of range");
  }
  // From here on numbers count from 0: the file's 1 becomes index 0.
  return static_cast<std::uint32_t>(number - 1);
}

ObjFace scanFace(const char* text, int line) {
  LineScanner scanner(text + 1);
  ObjFace face;
  for (int corner = 0; corner < 3; ++corner) {
    long numbers[3] = {};
    // All three numbers are required: "1/2/3" passes, while "1//3" stops at the second slash and
    // "1 /2/3" at the blank, which literal does not skip.
    const bool complete = scanner.number(numbers[0]) && scanner.literal('/') &&
                          scanner.number(numbers[1]) && scanner.literal('/') &&
                          scanner.number(numbers[2]);
    if (!complete) {
      reject(line, "face corner " + std::to_string(corner + 1) +
                       " is not position/texcoord/normal numbers");
    }
    face.corners[corner] = {cornerIndex(numbers[0], line, corner),
                            cornerIndex(numbers[1], line, corner),
                            cornerIndex(numbers[2], line, corner)};
  }
  // Whatever follows the third corner (more corners, a comment) is not read: a polygon
  // contributes its first three corners and is not split.
  return face;
}

void parseLine(const char* text, int line, ObjModel& model) {
  // A tag counts only at the very start of the line, so an indented line is ignored just as a
  // comment is.
  if (startsWithTag(text, "vn")) {
    float n[3];
    scanFloats(text, 2, n, line, "normal");
    model.normals.push_back({n[0], n[1], n[2]});
  } else if (startsWithTag(text, "vt")) {
    float t[2];
    scanFloats(text, 2, t, line, "texture coordinate");
    model.texcoords.push_back({t[0], t[1]});
  } else if (startsWithTag(text, "v")) {
    float p[3];
    scanFloats(text, 1, p, line, "position");
    model.positions.push_back({p[0], p[1], p[2]});
  } else if (startsWithTag(text, "f")) {
    model.faces.push_back(scanFace(text, line));
  }
}

void checkCorner(const ObjModel& model, const ObjCorner& corner, int line, int cornerNumber) {
  const auto check = [&](std::uint32_t index, std::size_t count, const char* list) {
    if (index >= count) {
      reject(line, "face corner " + std::to_string(cornerNumber + 1) + ": " + list + " number " +
                       std::to_string(std::uint64_t{index} + 1) + " is beyond the " +
                       std::to_string(count) + " " + list + "s of the file");
    }
  };
  check(corner.position, model.positions.size(), "position");
  check(corner.texcoord, model.texcoords.size(), "texture coordinate");
  check(corner.normal, model.normals.size(), "normal");
}

}  // namespace

ObjModel parseObj(std::istream& input) {
  ObjModel model;
  std::vector<int> faceLines;
  // One more than the limit, for the terminating null that getline writes.
  char buffer[objMaxLineLength + 1];
  int line = 0;
  while (!input.eof()) {
    ++line;
    input.getline(buffer, sizeof buffer);
    // getline fails with exactly this count when the buffer fills before the line ends. A line of
    // exactly the limit passes, since its newline or the end of input is found first.
    if (input.fail() && !input.eof() && input.gcount() == objMaxLineLength) {
      reject(line, "longer than " + std::to_string(objMaxLineLength) + " characters");
    }
    // Any other failure would never set the end-of-file flag, so without this break the loop would
    // not stop. A failure at the end of input is just an empty last line, which parses to nothing.
    if (input.bad() || (input.fail() && !input.eof())) {
      break;
    }
    const std::size_t faceCount = model.faces.size();
    parseLine(buffer, line, model);
    // A line adds at most one face, so faceLines keeps one entry per face, in the same order.
    if (model.faces.size() != faceCount) {
      faceLines.push_back(line);
    }
  }
  for (std::size_t f = 0; f < model.faces.size(); ++f) {
    for (int c = 0; c < 3; ++c) {
      checkCorner(model, model.faces[f].corners[c], faceLines[f], c);
    }
  }
  return model;
}

MeshData buildObjMeshData(const ObjModel& model) {
  MeshData mesh;
  std::uint32_t next = 0;
  for (const ObjFace& face : model.faces) {
    for (const ObjCorner& corner : face.corners) {
      if (corner.position >= model.positions.size() || corner.texcoord >= model.texcoords.size() ||
          corner.normal >= model.normals.size()) {
        // The face's number comes from its address within the list, so the loop has to go by
        // reference; a copy would break the subtraction.
        throw ContentError("face " + std::to_string(&face - model.faces.data() + 1) +
                           " refers to a position, texture coordinate or normal that does "
                           "not exist");
      }
      const ObjPoint& p = model.positions[corner.position];
      const ObjTexcoord& t = model.texcoords[corner.texcoord];
      const ObjPoint& n = model.normals[corner.normal];
      // OBJ measures v from the bottom of the image, while the texture's rows start at the top:
      // 0.25 becomes 0.75.
      mesh.vertices.push_back({{p.x, p.y, p.z, 1}, {n.x, n.y, n.z, 1}, {t.u, 1 - t.v, 0, 0}});
      // Corners are not shared, so the indices simply count up: two triangles with a common edge
      // give six vertices and the indices 0 to 5.
      mesh.indices.push_back(next++);
    }
  }
  return mesh;
}

}  // namespace content
