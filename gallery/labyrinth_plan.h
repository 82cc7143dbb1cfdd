#pragma once
// The labyrinth: every labyrinth is a prefix of one fixed plan of wall pieces, long enough for
// the gallery's photographs. Plan values are cell lines; a cell is 2 x Unit wide, and plan z is
// mirrored by the gallery's direction sign.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace gallery {

struct LabyRow {
    int16_t dir;    // +1 photographs from the low coordinate up, -1 from the high one down
    int16_t picts;  // photographs on the piece: 0, 1 or 2
    int16_t x0, x1, z0, z1;
    int16_t kind;  // 1, 2 along z (sides "r", "l"); 3, 4 along x (sides "n", "f" when not mirrored)
    int16_t back;  // the far face of a piece an earlier row built: counts, gets no wall of its own
    int16_t exit;  // the photograph count for which this opening closes the labyrinth
};

constexpr int kLabyRows = 38;
extern const std::array<LabyRow, kLabyRows> LabyPlan;

struct PlanBox {
    float minX = 0, maxX = 0, minZ = 0, maxZ = 0;
};

// Bounds (in world units) and wall count of the labyrinth for n photographs.
struct LabyLayout {
    PlanBox box;
    int wallCount = 0;
};
LabyLayout LabyrinthLayout(int n, int dirSign, float unit);

// The first row whose exit value is n or more; 0 when none.
int LabyExitRow(int n);

// A wall piece as built: a vertical quad over [a0, a1] along its run, at `at` across it.
struct LabyPiece {
    int row = 0;
    bool alongZ = false;  // kinds 1 and 2
    float at = 0;         // x of a piece along z, z of a piece along x
    float a0 = 0, a1 = 0; // its extent along the run, low end first
};
// The pieces that get wall quads, in plan order, at most wallCount of them.
std::vector<LabyPiece> LabyBuiltPieces(int n, int wallCount, int dirSign, float unit);

// The side char of a row's kind for the direction sign.
char LabySide(int kind, int dirSign);

// Where the t-th photograph (from 1) of a labyrinth hangs: in front of its wall by gap.
struct LabyPlace {
    float x = 0, z = 0;
    char side = 'n';
};
std::optional<LabyPlace> LabyPicturePlace(int t, int dirSign, float unit, float gap);

// The view translation and heading of the start: the entrance cell, facing along +x. For the
// OpenGL axes the caller negates z.
struct LabyStart {
    float tx = 0, tz = 0, heading = 0;
};
LabyStart LabyrinthStart(int dirSign, float unit);

// True when no built piece lies across both rays from the eye (at the negated view translation)
// to P and to Q; with mirror the translation's z is taken negated.
bool LabyRaysClear(const std::vector<LabyPiece>& pieces, float viewX, float viewZ, bool mirror, float px,
                   float pz, float qx, float qz);

}  // namespace gallery
