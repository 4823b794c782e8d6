#include "fighters/MyBone.h"

CMyBone::CMyBone() = default;
CMyBone::~CMyBone() = default;
