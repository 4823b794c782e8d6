#include "view/HelpText.h"

#include <string>
#include <vector>

#include "i18n/Tr.h"
#include "input/Bindings.h"

// A const pointer at namespace scope is private to its file by default; the extern declarations in
// the included header are what let other files link to these two.
const char* const kAboutCredit = "由 Vantrok 开发组制作";
const char* const kAboutWebsite = "更多游戏源码请访问项目主页：https://vantrok.example.org";

namespace {

// Parentheses, not braces: with braces this would be a string of two characters instead of four
// spaces.
const std::string kFour(4, ' ');

// A player's key lines: each action with its key, then the jump-and-walk
// combination.
void AddKeyLines(std::vector<std::string>& lines, const KeyBindings& keys, int player) {
  auto key = [&](PlayerAction a) { return KeyLabel(keys.KeyFor(player, a)); };
  for (int a = 0; a < kPlayerActionCount; ++a) {
    const auto action = static_cast<PlayerAction>(a);
    lines.push_back(kFour + key(action) + "-" + ActionLabel(action));
  }
  // With Jump on W and the moves on A and D, the keys read "W+A/D".
  lines.push_back(kFour + i18n::Tr("组合键：") + key(PlayerAction::Jump) + "+" +
                  key(PlayerAction::MoveLeft) + "/" + key(PlayerAction::MoveRight));
}

}  // namespace

CString BuildHelpText() { return BuildHelpText(KeyBindings::Defaults()); }

CString BuildHelpText(const KeyBindings& keys) {
  // Every line on its own through the translation, so a translated text keeps
  // the same lines, and the indents stay in the code.
  auto T = [](const char* line) { return std::string(i18n::Tr(line)); };
  const std::string stars(53, '*');
  const std::string& four = kFour;
  std::vector<std::string> lines = {
      stars,
      stars,
      std::string(11, ' ') + T("Vantrok 单机版V1.0"),
      stars,
      stars,
      T(" 本游戏仿照经典街机格斗游戏的玩法，做了许多简化和改动，游戏中的人物和"),
      T("场景图片全部由游戏自带的绘图程序生成，游戏场景可以随时通过“场景”菜单"),
      T("更换。"),
      "",
      T("游戏共分为3种模式，分别为："),
      four + T("1. 单人模式：即人机对战；Player1是人，Player2是电脑"),
      four + T("2. 双人模式：即人人对战；Player1是人，Player2是人"),
      four + T("3. 电脑演示：即电脑和电脑对战演示；Player1是电脑，Player2是电脑"),
      "",
      T("游戏玩法："),
      four + T("1. 运行程序后，选择 游戏模式；"),
      four + T("2. 接着选择 Player1 的人物角色；"),
      four + T("3. 继续选择 Player2 的人物角色；"),
      four + T("4. 进入到游戏画面，按键控制相应的角色操作；"),
      T("按键控制："),
      T("Player1："),
  };
  // The list above must end with the Player1 heading, because these lines are appended straight
  // after it.
  AddKeyLines(lines, keys, 1);
  lines.push_back(T("Player2："));
  AddKeyLines(lines, keys, 2);
  lines.push_back("");
  lines.push_back(T("项目主页：https://vantrok.example.org"));
  lines.push_back("");
  lines.push_back(std::string(45, ' ') + T("Vantrok 开发组"));
  std::string text;
  // An empty entry becomes a blank line. Entries carry no line end of their own, since each gets
  // one here.
  for (const std::string& line : lines) text += line + "\r\n";
  return CString(text);
}

CString BuildPadHelpText(const PadBindings& pads) {
  std::string text = i18n::Tr("手柄控制（第一个手柄控制 Player1，第二个控制 Player2）：");
  text += "\r\n";
  for (int player = 1; player <= 2; ++player) {
    text += std::string(i18n::Tr(player == 1 ? "Player1：" : "Player2：")) + "\r\n";
    for (int a = 0; a < kPlayerActionCount; ++a) {
      const auto action = static_cast<PlayerAction>(a);
      const auto button = pads.ButtonFor(player, action);
      text += kFour + (button ? PadButtonLabel(*button) : std::string(i18n::Tr("无"))) + "-" +
              ActionLabel(action) + "\r\n";
    }
  }
  text += std::string(i18n::Tr("菜单中：十字键或左摇杆移动选择，A 键确定。")) + "\r\n";
  text += std::string(i18n::Tr("对战中：Start 键暂停/继续。")) + "\r\n";
  return CString(text);
}

CString BuildGameKeysHelpText() {
  // The keys the game keeps for itself (no fighter may have them), then the
  // menus' keys; each line on its own through the translation.
  const char* const lines[] = {
      "游戏按键（不能设置给角色）：",
      "    Esc-结束对战、录像回放或网络对战",
      "    P 或 Pause-暂停/继续",
      "    M-静音/恢复声音",
      "    F2-显示判定框",
      "    训练模式：F3 录制键 F4 复位 F5 陪练 F6 录制",
      "        F7 回放 F8 存位 F9 回血",
      "    F11 或 Alt+回车-全屏/窗口",
      "    Alt 或 F10-打开菜单栏",
      "    Ctrl+1/2/3-窗口 x1/x2/x3",
      "菜单中：方向键或 W/A/S/D 移动选择，回车、空格或 J 确定。",
      "游戏结束后：按任意键返回。",
  };
  std::string text;
  for (const char* line : lines) text += std::string(i18n::Tr(line)) + "\r\n";
  return CString(text);
}

CString BuildRulesHelpText() {
  // The competitive rules, one line each (match/GameRules.h tells them the
  // same way); each line on its own through the translation.
  const char* const lines[] = {
      "竞技规则（选项 > 比赛规则 > 竞技规则）：",
      "    松开防御只从防御中站起：不能取消出招后的硬直和倒地",
      "    防御有代价：每次被防削血1点并消耗四分之一防御槽，槽空则破防倒地",
      "    每场都有99秒倒计时，时间到血多者胜",
      "    对手在版边时，击中的后退由出招者承受",
      "    一招最多击中对手2次",
      "    左右两边的判定框完全对称",
      "    两个电脑在同一时刻判断，互不先知",
      "    两名角色的伤害已调整平衡",
      "    走动中按攻击或防御立即生效；倒地、防御或跳跃中按下的攻击保留0.35秒",
      "    地面上的角色不能互相穿过（跳跃可以越过）",
      "    同一招4秒内再次击中只造成四分之一伤害，被防不削血",
  };
  std::string text;
  for (const char* line : lines) text += std::string(i18n::Tr(line)) + "\r\n";
  return CString(text);
}
