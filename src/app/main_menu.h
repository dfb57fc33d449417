#pragma once

void MainMenuLoop();
