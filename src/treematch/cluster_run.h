#pragma once

#include <array>
#include <string>
#include <vector>

#include "calcclient/calc_client.h"
#include "common/random.h"
#include "treematch/clusters.h"
#include "treematch/search_state.h"
#include "treematch/state.h"

// The clustering command of the tree-top chain: its parameters, its files and its run.
namespace quorv::treematch {

// The node file of the clusters: a line "k,X,Y,Z" per centroid.
inline constexpr const char* kClusterNodeFile = "c:\\data\\testi_89_manual2.nod";

// The program paths of the files the library's clustering is handed, in the data folder:
// "<data>\MK_vis_trees.bin" (the visible trees) and "<data>\MKres.bin" (its results).
struct ClusterFiles {
  std::string vis_trees;
  std::string results;
};
ClusterFiles ClusterFilesIn(const std::string& data_directory);

// The parameter block the library's clustering reads: the plot centre X, Y, Z and radius, 1.3,
// 3, the run record's selected image count and Reserved, its tree top X, Y, Z, Tw, EZA, Zd,
// fHDOM, Hlow, Mesh and tree height.
std::array<double, kClusterParameterCount> ClusterParameterBlock(const State& state);

// What a clustering run gives the window.
struct ClusterReport {
  std::vector<ClusterCentroid> centroids;  // none after an overflow
  int in_plot = 0;                         // centroids within the plot circle
  bool node_file_written = false;          // false after an overflow (the file is emptied)
  std::string tree_file_name;              // the tree file's name taken; empty after an overflow
};

// Clusters the scored mesh (call only when ClusteringRefusal has none) with the tolerance and the
// least score the boxes gave: records both, with the run's date and time, in the state and the
// run record; fills the parameter block; creates the results file when it is missing; runs the
// library's clustering. After an overflow (ClusterCount -1) the results tables are emptied and the
// node file is written empty. Otherwise the node file gets a line per centroid, and a tree-file
// name that no file has yet is drawn from `random`, kept in the run record and its stub written.
ClusterReport FindClusters(State& state, calc::CalcLibrary& library, common::RandomSource& random,
                           const std::string& data_directory, double xy_tolerance, double least_score);

}  // namespace quorv::treematch
