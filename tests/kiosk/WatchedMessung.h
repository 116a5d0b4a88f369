#pragma once
// A measurement screen that only notes whom the main screen asked it to measure.

#include "measurement/uMessung.h"

#include <vector>

class WatchedMessung : public TFMessung {
public:
    void Start(int id) override { started.push_back(id); }
    std::vector<int> started;
};
