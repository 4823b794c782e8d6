#include "view/HelpText.h"

#include <string>

const char* const kAboutCredit = "由 Vantrok 开发组制作";
const char* const kAboutWebsite = "更多游戏源码请访问项目主页：https://vantrok.example.org";

CString BuildHelpText() {
  const std::string stars(53, '*');
  const std::string four(4, ' ');
  const std::string lines[] = {
      stars,
      stars,
      std::string(11, ' ') + "Vantrok 单机版V1.0",
      stars,
      stars,
      " 本游戏仿照经典街机格斗游戏的玩法，做了许多简化和改动，游戏中的人物和",
      "场景图片全部由游戏自带的绘图程序生成，游戏场景可以随时通过“场景”菜单",
      "更换。",
      "",
      "游戏共分为3种模式，分别为：",
      four + "1. 单人模式：即人机对战；Player1是人，Player2是电脑",
      four + "2. 双人模式：即人人对战；Player1是人，Player2是人",
      four + "3. 电脑演示：即电脑和电脑对战演示；Player1是电脑，Player2是电脑",
      "",
      "游戏玩法：",
      four + "1. 运行程序后，选择 游戏模式；",
      four + "2. 接着选择 Player1 的人物角色；",
      four + "3. 继续选择 Player2 的人物角色；",
      four + "4. 进入到游戏画面，按键控制相应的角色操作；",
      "按键控制：",
      "Player1：",
      four + "W-跳跃",
      four + "S-防御",
      four + "A-向左移动",
      four + "D-向右移动",
      four + "J-攻击技1",
      four + "K-攻击技2",
      four + "L-攻击技3",
      four + "U-攻击技4",
      four + "I-攻击技5",
      four + "O-攻击技6",
      four + "组合键：W+A/D",
      "Player2：",
      four + "方向键上-跳跃",
      four + "方向键下-防御",
      four + "方向键左-向左移动",
      four + "方向键右-向右移动",
      four + "数字键1-攻击技1",
      four + "数字键2-攻击技2",
      four + "数字键3-攻击技3",
      four + "数字键4-攻击技4",
      four + "数字键5-攻击技5",
      four + "数字键6-攻击技6",
      four + "组合键：方向键上+方向键左/方向键右",
      "",
      "项目主页：https://vantrok.example.org",
      "",
      std::string(45, ' ') + "Vantrok 开发组",
  };
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return CString(text);
}
