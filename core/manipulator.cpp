#include "core/manipulator.h"

ZManipulator::ZManipulator(ZEngine* engine) : engine_(engine) {}
ZManipulator::~ZManipulator() = default;
bool ZManipulator::Update() { return false; }
