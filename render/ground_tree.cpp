#include "render/ground_tree.h"

ZGroundNode::ZGroundNode(ZEngine* engine) : engine_(engine) {}
ZGroundNode::~ZGroundNode() { Clear(); }

void ZGroundNode::Clear() {}
