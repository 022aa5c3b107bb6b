// The walk of the network neighbourhood behind the network browser: the networks of a
// CNetwork, the domains of each network and the computers of each domain, in list
// order, handed to a node-adding function as a three-level tree.
//
// Adding a network's node and reading its domains is one guarded step, and so is
// adding a domain's node and reading its computers: a failure there is dropped and the
// walk goes on with the next level's list as the CNetwork then holds it. Only a network
// list that cannot be read ends the walk, before any node is added.
#pragma once

#include <functional>
#include <string>

class CNetwork;

class NetworkWalk {
 public:
  // Image indexes of the three levels.
  static constexpr int kDomainImage = 0;
  static constexpr int kComputerImage = 1;
  static constexpr int kNetworkImage = 2;
  // Parent id of a network's (root) node.
  static constexpr int kRoot = -1;

  // Adds a node with its text and image under the node with id parent and returns the
  // new node's id, which later calls name as the parent of its children.
  using AddNodeFunction = std::function<int(int parent, const std::string& text, int imageIndex)>;

  // Walks the network; false when the network list cannot be read (nothing was added).
  static bool Run(CNetwork& network, const AddNodeFunction& addNode);

  // Whether a node's text names a computer: computers, in UNC form, hold "\\".
  static bool IsComputerText(const std::string& text);
};
