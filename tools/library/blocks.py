# The block library: one row per palette block, event, control block, variable and "new" block.
# generate.py turns this table into resources/include/default.json and default-ja.json.
#
# A row gives the definition id, the category, the English and the Japanese label and the inputs. In a
# label, "{name}" is the slot of the input `name` and "{+}" the "+" part that takes any number of
# further values. The keyword order of the inputs is the order in which the operation receives them;
# a label may show them in another order (the generator writes the argument order for it).
# Library blocks (ids without "@") carry a body made of calls; "$_name" in a body is the input `name`.


class Arg:
    def __init__(self, picker, default="", default_ja=None, options=None):
        self.picker = picker
        self.default = default
        self.default_ja = default if default_ja is None else default_ja
        self.options = options or []   # (key, English label, Japanese label)


def num(default=""):
    return Arg("number", default)


def txt(default="", default_ja=None):
    return Arg("text", default, default_ja)


def pick(picker, default="", default_ja=None):
    return Arg(picker, default, default_ja)


def sel(default, *options):
    return Arg("select", default, options=list(options))


class Call:
    def __init__(self, name, *args):
        self.name = name
        self.args = args


C = Call


class Row:
    def __init__(self, block_type, id, group, en, ja, args, body=None, add="", else_labels=None, label=None):
        self.block_type = block_type
        self.id = id
        self.group = group
        self.en = en
        self.ja = ja
        self.args = args
        self.body = body
        self.add = add
        self.else_labels = else_labels
        self.label = label


def act(id, group, en, ja, body=None, add="", **args):
    return Row("defineAction", id, group, en, ja, args, body, add)


def fun(id, group, en, ja, body=None, add="", **args):
    return Row("defineFunction", id, group, en, ja, args, body, add)


def event(id, en, ja, add="", **args):
    return Row("defineListener", id, "Message", en, ja, args, add=add)


def control(block_type, id, en, ja, else_labels=None, **args):
    return Row(block_type, id, "Flow", en, ja, args, else_labels=else_labels)


def var(id, group, en, ja):
    return Row("defineVariable", id, group, en, ja, {}, label=(en, ja))


def new(id, en, ja):
    return Row("defineNew", id, "New", en, ja, {})


ANCHORS = [("middle", "middle", "まんなか"), ("bottom_left", "bottom left", "ひだりした"),
           ("top_left", "top left", "ひだりうえ"), ("bottom_right", "bottom right", "みぎした"),
           ("top_right", "top right", "みぎうえ"), ("middle_right", "right", "みぎ"),
           ("middle_left", "left", "ひだり"), ("middle_top", "top", "うえ"), ("middle_bottom", "bottom", "した")]

INSTRUMENTS = [("01-piano", "piano", "ピアノ"), ("02-organ", "organ", "オルガン"), ("03-guitar", "guitar", "ギター"),
               ("04-electric-guitar", "electric guitar", "エレキギター"), ("05-bass", "bass", "ベース"),
               ("06-cello", "cello", "チェロ"), ("07-trombone", "trombone", "トロンボーン"),
               ("08-clarinet", "clarinet", "クラリネット"), ("09-saxophone", "saxophone", "サックス"),
               ("10-flute", "flute", "フルート"), ("11-choir", "choir", "コーラス"),
               ("12-vibraphone", "vibraphone", "ビブラフォン"), ("13-steel-drum", "steel drum", "スチールドラム"),
               ("14-marimba", "marimba", "マリンバ")]

DRUMS = [("01-snare", "snare drum", "スネアドラム"), ("02-bass-drum", "bass drum", "バスドラム"),
         ("03-side-stick", "side stick", "サイドスティック"), ("04-crash-cymbal", "crash cymbal", "シンバル"),
         ("05-open-hi-hat", "open hi-hat", "オープンハイハット"),
         ("06-closed-hi-hat", "closed hi-hat", "クローズハイハット"), ("07-tambourine", "tambourine", "タンバリン"),
         ("08-hand-clap", "hand clap", "てびょうし"), ("09-claves", "claves", "クラベス"),
         ("10-wood-block", "wood block", "ウッドブロック"), ("11-cowbell", "cowbell", "カウベル"),
         ("12-triangle", "triangle", "トライアングル"), ("13-bongo", "bongo", "ボンゴ"), ("14-conga", "conga", "コンガ"),
         ("15-cabasa", "cabasa", "カバサ"), ("16-guiro", "guiro", "ギロ"), ("17-vibraslap", "vibraslap", "ビブラスラップ"),
         ("18-cuica", "cuica", "クイーカ"), ("19-taiko-don", "taiko (don)", "たいこ(ドン)"),
         ("20-taiko-ka", "taiko (ka)", "たいこ(カッ)")]

SOUND_EFFECTS = [("se/put.m4a", "put", "おく"), ("se/connected.m4a", "connect", "つながる"),
                 ("se/broken.m4a", "break", "こわれる"), ("se/cancel.m4a", "cancel", "やめる"),
                 ("se/clone.m4a", "clone", "ふえる"), ("se/execute.m4a", "start", "はじまる"),
                 ("se/star.m4a", "star", "ほし")]

TABLE = [
    # ---- events
    event("~onStart", "when started", "はじめたとき"),
    event("~onTap", "when this sprite is tapped", "タップされたとき"),
    event("~onTapStage", "when the stage is tapped", "ステージが タップされたとき"),
    event("~onTapSomewhere", "when tapped anywhere", "どこかが タップされたとき"),
    event("~onClone", "when I start as a clone {+}", "ふえたとき {+}"),
    event("~onHitEnter", "when I bump into something", "ぶつかったとき"),
    event("~onHitStay", "while I touch something", "ふれているあいだ"),
    event("~onHitExit", "when I stop touching", "はなれたとき"),
    event("~onMessage", "when I receive {message} {+}", "{message} を うけとったとき {+}",
          message=pick("message", "message1", "メッセージ1")),
    event("~onKeyPressed", "when {key} key is pressed", "{key} キーが おされたとき", key=pick("key", "@keycode:Space")),
    event("~onKeyReleased", "when {key} key is released", "{key} キーが はなされたとき",
          key=pick("key", "@keycode:Space")),
    event("~onStop", "when stopped", "とめたとき"),
    event("~onLoad", "when the project opens", "ひらいたとき"),
    event("~onTapEnter", "when my tap starts", "タップを はじめたとき"),
    event("~onTapStageExit", "when the stage tap ends", "ステージの タップを やめたとき"),
    event("~onTapSomewhereExit", "when a tap ends anywhere", "どこかの タップを やめたとき"),
    event("~onDrag", "when I am dragged", "ドラッグされたとき"),
    event("~onDrop", "when I am dropped", "ドロップされたとき"),
    event("~onTapBlock", "when this program is tapped", "プログラムが タップされたとき"),
    act("@sendMessage", "Message", "send {message} {+}", "{message} を おくる {+}", message=pick("message", "message1", "メッセージ1")),
    act("@sendMessage2", "Message", "send {message} to {target} {+}", "{target} に {message} を おくる {+}",
        target=pick("character"), message=pick("message", "message1", "メッセージ1")),
    act("@sendMessageAndWait", "Message", "send {message} and wait {+}", "{message} を おくって まつ {+}",
        message=pick("message", "message1", "メッセージ1")),
    act("@sendMessage2AndWait", "Message", "send {message} to {target} and wait {+}",
        "{target} に {message} を おくって まつ {+}", target=pick("character"), message=pick("message", "message1", "メッセージ1")),

    # ---- control
    control("defineFor", "~for", "repeat {count} times", "{count} かい くりかえす", count=num("10")),
    control("defineLoop", "~loop", "repeat forever", "ずっと くりかえす"),
    control("defineIf", "~if", "if {condition}", "もし {condition} なら", condition=num("")),
    control("defineIfElse", "~ifElse", "if {condition}", "もし {condition} なら", else_labels=("else", "でなければ"),
            condition=num("")),
    control("defineWhile", "~while", "repeat while {condition}", "{condition} のあいだ くりかえす", condition=num("")),
    control("defineUntil", "~until", "repeat until {condition}", "{condition} まで くりかえす", condition=num("")),
    control("defineSynchronized", "~synchronized", "do without a break", "いっきに やる"),
    act("sleep0", "Flow", "wait a moment", "ちょっと まつ", body=[C("@sleep", "0")]),
    act("@sleep", "Flow", "wait {seconds} seconds", "{seconds} びょう まつ", seconds=num("1")),
    act("@stopProcessor", "Flow", "stop {mode}", "{mode} を とめる",
        mode=sel("all", ("all", "all", "ぜんぶ"), ("this", "this script", "この プログラム"),
                 ("other", "other scripts", "ほかの プログラム"))),
    act("@return", "Flow", "give back {value}", "{value} を かえす", value=txt("")),
    act("@openProject", "Flow", "open {project}", "{project} を ひらく", project=pick("project")),
    act("@startProject", "Flow", "start the project", "プロジェクトを はじめる"),
    act("@stopProject", "Flow", "stop the project", "プロジェクトを とめる"),
    fun("@isStarted", "Flow", "running?", "うごいている?"),
    fun("@isInactive", "Flow", "nothing else running?", "ほかに うごいていない?"),
    fun("@isProcessorAlmostFinished", "Flow", "script almost done?", "もうすぐ おわる?"),
    act("@setBreakPoint", "Flow", "pause here", "ここで ひとやすみ"),
    act("@dump", "Flow", "write {value} to the log", "{value} を ログに かく", value=txt("")),
    act("@setStar", "Flow", "give {stars} stars", "ほしを {stars} こ あげる", stars=num("3")),
    fun("@getStar", "Flow", "stars", "ほしの かず"),
    fun("@steps", "Flow", "number of blocks", "ブロックの かず"),

    # ---- motion
    act("@forwardN", "Motion", "move {distance} steps", "{distance} ほ すすむ", distance=num("10")),
    act("@forward", "Motion", "move", "すすむ"),
    act("@showN", "Motion", "appear in {seconds} seconds", "{seconds} びょうで あらわれる", seconds=num("1")),
    act("@hideN", "Motion", "vanish in {seconds} seconds", "{seconds} びょうで きえる", seconds=num("1")),
    act("scaleUpN", "Motion", "grow in {seconds} seconds", "{seconds} びょうで おおきくなる", seconds=num("1"),
        body=[C("@scaleByN", "$_seconds", "0.5")]),
    act("scaleDownN", "Motion", "shrink in {seconds} seconds", "{seconds} びょうで ちいさくなる", seconds=num("1"),
        body=[C("@scaleByN", "$_seconds", "-0.5")]),
    act("@scaleByN", "Motion", "change size by {amount} in {seconds} seconds",
        "{seconds} びょうで おおきさを {amount} かえる", seconds=num("1"), amount=num("0.5")),
    act("restoreScale", "Motion", "back to normal size", "もとの おおきさに もどる", body=[C("@setVariable", "$scale", "1")]),
    act("@bringToFront", "Motion", "come to the front", "いちばん まえに でる"),
    act("moveToTouch", "Motion", "go to the finger", "ゆびの ところへ いく",
        body=[C("@moveTo", C("@touchX"), C("@touchY"))]),
    act("moveToCenter", "Motion", "go to the middle", "まんなかへ いく",
        body=[C("@moveTo", C("@div", C("@screenRight"), "2"), C("@div", C("@screenTop"), "2"))]),
    act("@moveToInsideStage", "Motion", "come back inside the stage", "ステージの なかに もどる"),
    act("@warpStage", "Motion", "at the edge, come out the other side", "はしから でたら はんたいから でる"),
    act("@moveTo", "Motion", "go to x {x} y {y}", "x {x} y {y} へ いく", x=num("0"), y=num("0")),
    act("@say", "Motion", "say {text} for {seconds} seconds", "{text} と {seconds} びょう いう",
        text=txt("Hello!", "こんにちは!"), seconds=num("2")),
    act("@stopSaying", "Motion", "stop talking", "はなすのを やめる"),
    act("@ask", "Motion", "ask {question} and wait", "{question} と きいて まつ",
        question=txt("What is your name?", "なまえは?")),
    act("setFontSize", "Motion", "set letter size to {size}", "もじの おおきさを {size} にする", size=num("24"),
        body=[C("@setVariable", "$fontSize", "$_size")]),
    act("@scanBarcode", "Motion", "read a barcode", "バーコードを よむ"),
    act("@captureMovie", "Motion", "take a video", "どうがを とる"),
    act("@pickMovie", "Motion", "choose a video", "どうがを えらぶ"),
    act("@capturePhoto", "Motion", "take a photo {width} x {height}", "しゃしんを とる {width} x {height}",
        width=num("480"), height=num("320")),
    act("@pickImage", "Motion", "choose a picture {width} x {height}", "えを えらぶ {width} x {height}",
        width=num("480"), height=num("320")),
    act("@uploadFile", "Motion", "send file {file} as {name}", "ファイル {file} を {name} として おくる",
        file=txt(""), name=txt("file1")),
    act("@downloadFile", "Motion", "get file {name} from {user}", "{user} から ファイル {name} を もらう",
        user=txt(""), name=txt("file1")),
    act("@playMovie", "Motion", "play video {movie}", "どうが {movie} を みる", movie=txt("")),
    act("@downloadAndPlayMovie", "Motion", "get and play a video", "どうがを もらって みる"),
    fun("@isPlayingMovies", "Motion", "video playing?", "どうがを みている?"),
    fun("@hasPlayedMovies", "Motion", "video watched?", "どうがを みた?"),
    act("@saveData", "Motion", "save file {file} as {name}", "ファイル {file} を {name} として のこす",
        file=txt(""), name=txt("data1")),
    act("@removeData", "Motion", "delete saved {name}", "のこした {name} を けす", name=txt("data1")),
    act("@captureImage", "Motion", "take a picture of the stage", "ステージの えを とる"),
    act("@writeImage", "Motion", "draw picture {text}", "え {text} を かく", text=txt("")),
    act("@saveImage", "Motion", "save the picture as {name}", "えを {name} として のこす", name=txt("picture1")),
    act("@loadImage", "Motion", "load a picture", "えを よみこむ"),
    act("@runStuduinoMini", "Motion", "run on the robot board", "ロボットで うごかす"),
    act("@dialog", "Motion", "show a box {width} wide titled {title} saying {message} with buttons {buttons}",
        "はば {width} の まど {title} {message} ボタン {buttons} を だす",
        width=num("400"), title=txt("Title", "タイトル"), message=txt("Message", "メッセージ"),
        buttons=txt("OK")),

    # ---- angle
    act("angleUp", "Angle", "face up", "うえを むく", body=[C("@setVariable", "$angle", "90")]),
    act("angleDown", "Angle", "face down", "したを むく", body=[C("@setVariable", "$angle", "270")]),
    act("angleLeft", "Angle", "face left", "ひだりを むく", body=[C("@setVariable", "$angle", "180")]),
    act("angleRight", "Angle", "face right", "みぎを むく", body=[C("@setVariable", "$angle", "0")]),
    act("angleToTouch", "Angle", "face the finger", "ゆびの ほうを むく",
        body=[C("@setVariable", "$angle", C("@atan2", C("@sub", C("@touchY"), "$y"), C("@sub", C("@touchX"), "$x")))]),
    act("angleToRandom", "Angle", "face any way", "すきな ほうを むく",
        body=[C("@setVariable", "$angle", C("@random", "0", "359"))]),
    act("@bounceAtEdge", "Angle", "bounce at the edge", "はしで はねかえる"),
    act("@bounceAtHit", "Angle", "bounce when I bump", "ぶつかったら はねかえる"),
    act("turnBack", "Angle", "turn around", "うしろを むく", body=[C("@addToVariable", "$angle", "180")]),
    act("turnLeftN", "Angle", "turn left {degrees} degrees", "ひだりに {degrees} ど まわる", degrees=num("15"),
        body=[C("@addToVariable", "$angle", "$_degrees")]),
    act("turnRightN", "Angle", "turn right {degrees} degrees", "みぎに {degrees} ど まわる", degrees=num("15"),
        body=[C("@addToVariable", "$angle", C("@sub", "0", "$_degrees"))]),
    act("setAngle", "Angle", "face {angle}", "{angle} の ほうを むく", angle=pick("angle", "90"),
        body=[C("@setVariable", "$angle", "$_angle")]),
    act("@angleToNearest", "Angle", "face the nearest sprite", "いちばん ちかい ものの ほうを むく"),
    act("@angleToNearest2", "Angle", "face the nearest {target}", "いちばん ちかい {target} の ほうを むく",
        target=pick("character")),
    var("$angle", "Angle", "direction", "むき"),
    act("addRotation", "Angle", "spin left {degrees} degrees", "ひだりに {degrees} ど かたむく", degrees=num("15"),
        body=[C("@addToVariable", "$rotation", "$_degrees")]),
    act("subRotation", "Angle", "spin right {degrees} degrees", "みぎに {degrees} ど かたむく", degrees=num("15"),
        body=[C("@addToVariable", "$rotation", C("@sub", "0", "$_degrees"))]),
    act("setRotation", "Angle", "tilt to {degrees} degrees", "かたむきを {degrees} どに する",
        degrees=pick("angle", "0"), body=[C("@setVariable", "$rotation", "$_degrees")]),
    act("restoreRotation", "Angle", "stand up straight", "まっすぐに もどる", body=[C("@setVariable", "$rotation", "0")]),
    var("$rotation", "Angle", "tilt", "かたむき"),

    # ---- sprites
    act("@leave", "Character", "go away", "いなくなる"),
    act("@clone2", "Character", "make a clone of {target} {+}", "{target} を ふやす {+}", target=pick("character")),
    act("@clone2random", "Character", "make a clone of {target} somewhere {+}", "{target} を どこかに ふやす {+}",
        target=pick("character")),
    act("@clone2position", "Character", "make a clone of {target} at x {x} y {y} {+}",
        "{target} を x {x} y {y} に ふやす {+}", target=pick("character"), x=num("0"), y=num("0")),
    act("@clone", "Character", "make a clone of me {+}", "じぶんを ふやす {+}"),
    fun("@instanceNumber", "Character", "number of {target}", "{target} の かず", target=pick("character")),
    act("@nextPose", "Character", "next costume", "つぎの かたちに する"),
    act("@setPoseIndex", "Character", "switch to costume number {number}", "{number} ばんめの かたちに する",
        number=num("1")),
    var("$poseIndex", "Character", "costume number", "かたちの ばんごう"),
    fun("isSamePose", "Character", "costume is {pose}?", "かたちが {pose}?", pose=pick("pose"),
        body=[C("@return", C("@eq", "$pose", "$_pose"))]),
    act("@setPose", "Character", "switch to costume {pose}", "かたちを {pose} に する", pose=pick("pose")),
    var("$poseName", "Character", "costume name", "かたちの なまえ"),
    var("$characterName", "Character", "sprite name", "キャラクターの なまえ"),
    fun("@selfInstance", "Character", "me", "じぶん"),
    fun("@isCharacter", "Character", "{a} is {b}?", "{a} は {b}?", a=pick("character"), b=pick("character")),
    var("$_clonedInstance", "Character", "new clone", "ふえた もの"),
    var("$stealth", "Character", "ghost", "すりぬけ"),
    var("$label", "Character", "name tag", "なふだ"),
    var("$labelFontSize", "Character", "name tag size", "なふだの おおきさ"),
    act("@enterLabel", "Character", "type my name tag in {color} size {size}", "{color} {size} の なふだを かく",
        color=pick("color", "@color:000000"), size=num("24")),
    act("@selectLabel", "Character", "choose my name tag from {choices} in {color} size {size}",
        "{choices} から {color} {size} の なふだを えらぶ", choices=txt(""), color=pick("color", "@color:000000"),
        size=num("24")),
    act("@playSoundAndWait", "Character", "play sound {sound} until done", "おと {sound} を さいごまで ならす",
        sound=pick("sound")),
    act("@playSound", "Character", "play sound {sound}", "おと {sound} を ならす", sound=pick("sound")),
    act("@playSoundIndexAndWait", "Character", "play sound number {number} until done",
        "{number} ばんめの おとを さいごまで ならす", number=num("1")),
    act("@playSoundIndex", "Character", "play sound number {number}", "{number} ばんめの おとを ならす",
        number=num("1")),
    act("@stopSound", "Character", "stop sound {sound}", "おと {sound} を とめる", sound=pick("sound")),
    act("@stopSoundByIndex", "Character", "stop sound number {number}", "{number} ばんめの おとを とめる",
        number=num("1")),
    act("@stopAllSounds", "Character", "stop all sounds", "すべての おとを とめる"),
    act("@setSoundVolume", "Character", "set volume to {volume}", "おとの おおきさを {volume} に する",
        volume=num("100")),
    fun("@getSoundVolume", "Character", "volume", "おとの おおきさ"),

    # ---- operators
    fun("@random", "Operator", "pick a number from {low} to {high}", "{low} から {high} の どれか",
        low=num("1"), high=num("10")),
    act("@setVariable", "Variable", "set {variable} to {value}", "{variable} を {value} に する",
        variable=pick("variable"), value=txt("0")),
    act("@addToVariable", "Variable", "add {amount} to {variable}", "{variable} に {amount} を たす",
        variable=pick("variable"), amount=num("1")),
    act("subFromVariable", "Variable", "take {amount} from {variable}", "{variable} から {amount} を ひく",
        variable=pick("variable"), amount=num("1"),
        body=[C("@addToVariable", "$_variable", C("@sub", "0", "$_amount"))]),
    act("@evalVariable", "Variable", "set {variable} from the words {text}", "{variable} に ことば {text} を いれる",
        variable=pick("variable"), text=txt("")),
    fun("@add", "Operator", "{a} + {b}", "{a} + {b}", a=num(""), b=num("")),
    fun("@sub", "Operator", "{a} - {b}", "{a} - {b}", a=num(""), b=num("")),
    fun("@cat", "Operator", "join {a} {b} {+}", "{a} と {b} {+} を つなげる", add="text", a=txt(""), b=txt("")),
    fun("@mult", "Operator", "{a} × {b}", "{a} × {b}", a=num(""), b=num("")),
    fun("@div", "Operator", "{a} ÷ {b}", "{a} ÷ {b}", a=num(""), b=num("")),
    fun("@mod", "Operator", "remainder of {a} ÷ {b}", "{a} ÷ {b} の あまり", a=num(""), b=num("")),
    fun("@or", "Operator", "{a} or {b}", "{a} または {b}", a=num(""), b=num("")),
    fun("@eq", "Operator", "{a} = {b}", "{a} = {b}", a=txt(""), b=txt("")),
    fun("@and", "Operator", "{a} and {b}", "{a} かつ {b}", a=num(""), b=num("")),
    fun("@gt", "Operator", "{a} > {b}", "{a} > {b}", a=num(""), b=num("")),
    fun("@lt", "Operator", "{a} < {b}", "{a} < {b}", a=num(""), b=num("")),
    fun("@ne", "Operator", "{a} ≠ {b}", "{a} ≠ {b}", a=txt(""), b=txt("")),
    fun("@not", "Operator", "not {a}", "{a} では ない", a=num("")),
    fun("@lte", "Operator", "{a} ≤ {b}", "{a} ≤ {b}", a=num(""), b=num("")),
    fun("@gte", "Operator", "{a} ≥ {b}", "{a} ≥ {b}", a=num(""), b=num("")),
    fun("@min", "Operator", "smaller of {a} and {b}", "{a} と {b} の ちいさいほう", a=num(""), b=num("")),
    fun("@max", "Operator", "bigger of {a} and {b}", "{a} と {b} の おおきいほう", a=num(""), b=num("")),
    fun("@floor", "Operator", "round down {a}", "{a} を きりすて", a=num("")),
    fun("@ceil", "Operator", "round up {a}", "{a} を きりあげ", a=num("")),
    fun("@round", "Operator", "{mode} {value} to {digits} decimals", "{value} を しょうすう {digits} けたで {mode}",
        mode=sel("round", ("round", "round", "ししゃごにゅう"), ("ceil", "round up", "きりあげ"),
                 ("floor", "round down", "きりすて")),
        value=num(""), digits=num("0")),
    fun("roundPositive", "Operator", "round up {value}", "{value} を きりあげ", value=num(""),
        body=[C("@return", C("@round", "ceil", "$_value", "0"))]),
    fun("roundNegative", "Operator", "round down {value}", "{value} を きりすて", value=num(""),
        body=[C("@return", C("@round", "floor", "$_value", "0"))]),
    fun("@bitwiseAnd", "Operator", "bits {a} and {b}", "ビット {a} かつ {b}", a=num(""), b=num("")),
    fun("@bitwiseNot", "Operator", "bits not {a}", "ビット {a} では ない", a=num("")),
    fun("@bitwiseOr", "Operator", "bits {a} or {b}", "ビット {a} または {b}", a=num(""), b=num("")),
    fun("@bitwiseXor", "Operator", "bits {a} xor {b}", "ビット {a} どちらかだけ {b}", a=num(""), b=num("")),
    fun("@sqrt", "Operator", "square root of {a}", "{a} の へいほうこん", a=num("")),
    fun("@abs", "Operator", "size of {a} without sign", "{a} の ぜったいち", a=num("")),
    fun("@log", "Operator", "log of {a}", "{a} の ログ", a=num("")),
    fun("@log10", "Operator", "log10 of {a}", "{a} の ログ10", a=num("")),
    fun("@pow", "Operator", "{base} to the power {exponent}", "{base} の {exponent} じょう", base=num(""),
        exponent=num("2")),
    fun("@sin", "Operator", "sin of {angle}", "{angle} の サイン", angle=pick("angle", "0")),
    fun("@cos", "Operator", "cos of {angle}", "{angle} の コサイン", angle=pick("angle", "0")),
    fun("@tan", "Operator", "tan of {angle}", "{angle} の タンジェント", angle=pick("angle", "0")),
    fun("@atan2", "Operator", "angle to x {x} y {y}", "x {x} y {y} への かくど", y=num("0"), x=num("1")),
    fun("@strlen", "Operator", "length of {text}", "{text} の もじの かず", text=txt("apple", "りんご")),
    fun("@toCharArray", "Operator", "letters of {text}", "{text} の もじの リスト", text=txt("apple", "りんご")),
    fun("@substr", "Operator", "{count} letters of {text} from {start}", "{text} の {start} から {count} もじ",
        text=txt("apple", "りんご"), start=num("0"), count=num("1")),
    fun("@toLowerCase", "Operator", "{text} in small letters", "{text} を こもじに", text=txt("ABC")),
    fun("@toUpperCase", "Operator", "{text} in capital letters", "{text} を おおもじに", text=txt("abc")),
    fun("@encodeColor", "Operator", "color red {red} green {green} blue {blue}",
        "いろ あか {red} みどり {green} あお {blue}", red=num("255"), green=num("0"), blue=num("0")),
    fun("@encodeQRcode", "Operator", "QR code of {text}", "{text} の QRコード", text=txt("")),
    fun("@encodeBarcode", "Operator", "barcode of {text}", "{text} の バーコード", text=txt("")),
    fun("@encodeTag", "Operator", "tag {text}", "タグ {text}", text=txt("")),

    # ---- lists and dictionaries
    act("letVariableArray", "Variable", "make {variable} a list", "{variable} を リストに する",
        variable=pick("variable"), body=[C("@setVariable", "$_variable", C("@array"))]),
    act("letVariableDictionary", "Variable", "make {variable} a dictionary", "{variable} を じしょに する",
        variable=pick("variable"), body=[C("@setVariable", "$_variable", C("@dictionary"))]),
    fun("@getValueForKey", "Variable", "item {key} of {container}", "{container} の {key}",
        container=pick("variable"), key=txt("1")),
    act("@setValueForKey", "Variable", "set item {key} of {container} to {value}",
        "{container} の {key} を {value} に する", container=pick("variable"), key=txt("1"), value=txt("")),
    fun("@countItems", "Variable", "number of items in {value}", "{value} の かず", value=pick("variable")),
    fun("@array", "Variable", "list {+}", "リスト {+}", add="text"),
    fun("@dictionary", "Variable", "dictionary {+}", "じしょ {+}", add="text"),
    fun("@array2dictionary", "Variable", "dictionary from list {list}", "リスト {list} から じしょ",
        list=pick("variable")),
    fun("@isArray", "Variable", "{value} is a list?", "{value} は リスト?", value=pick("variable")),
    fun("@isDictionary", "Variable", "{value} is a dictionary?", "{value} は じしょ?", value=pick("variable")),
    act("@pushBackArray", "Variable", "add {value} to the end of {list}", "{list} の さいごに {value} を いれる",
        value=txt(""), list=pick("variable")),
    act("@popBackArray", "Variable", "remove the last item of {list}", "{list} の さいごを とる",
        list=pick("variable")),
    act("@shuffleArray", "Variable", "shuffle {list}", "{list} を まぜる", list=pick("variable")),
    act("@sortArray", "Variable", "sort {list} {order}", "{list} を {order} に ならべる", list=pick("variable"),
        order=sel("asc", ("asc", "smallest first", "ちいさいじゅん"), ("desc", "biggest first", "おおきいじゅん"))),
    fun("@joinArray", "Variable", "join {list} with {separator}", "{list} を {separator} で つなげる",
        list=pick("variable"), separator=txt(",")),
    fun("@keyArrayOfDictionary", "Variable", "keys of {dictionary}", "{dictionary} の なまえの リスト",
        dictionary=pick("variable")),
    fun("@valueArrayOfDictionary", "Variable", "values of {dictionary}", "{dictionary} の なかみの リスト",
        dictionary=pick("variable")),
    fun("@getInstanceVariable", "Variable", "{name} of {target}", "{target} の {name}", target=pick("character"),
        name=txt("x")),
    fun("@getInstanceVariables", "Variable", "all values of {target}", "{target} の すべての あたい",
        target=pick("character")),

    # ---- sensing
    fun("@hitWith", "Sensing", "touching {target}?", "{target} に ふれた?", target=pick("character")),
    var("$_hitInstance", "Sensing", "touched sprite", "ふれた もの"),
    fun("@isOutSideOfStage", "Sensing", "touching the edge?", "はしに ついた?"),
    fun("@isFullyOutSideOfStage", "Sensing", "outside the stage?", "ステージの そと?"),
    fun("@gotToTouchPoint", "Sensing", "closer than {distance} to the finger?", "ゆびまで {distance} より ちかい?",
        distance=num("20")),
    fun("@hitOnPositionWith", "Sensing", "{target} at x {x} y {y}?", "x {x} y {y} に {target} が いる?",
        x=num("0"), y=num("0"), target=pick("character")),
    fun("@hitWithSomething", "Sensing", "touching something?", "なにかに ふれた?"),
    var("$_hitInstances", "Sensing", "touched sprites", "ふれた ものの リスト"),
    var("$_answer", "Sensing", "answer", "こたえ"),
    var("$_responses", "Sensing", "replies", "へんじ"),
    var("$_dialog", "Sensing", "pressed button", "おした ボタン"),
    var("$_pressedKey", "Sensing", "pressed key", "おした キー"),
    fun("@stopwatch", "Sensing", "stopwatch", "ストップウォッチ"),
    act("@resetStopwatch", "Sensing", "reset the stopwatch", "ストップウォッチを 0に する"),
    fun("@date", "Sensing", "current {field}", "いまの {field}",
        field=sel("H", ("y", "year", "ねん"), ("m", "month", "つき"), ("d", "day", "ひ"), ("w", "day of week", "ようび"),
                  ("H", "hour", "じ"), ("M", "minute", "ふん"), ("S", "second", "びょう"))),
    fun("@time", "Sensing", "seconds since 1970", "1970ねん からの びょう"),
    fun("@timeInMillis", "Sensing", "milliseconds since 1970", "1970ねん からの ミリびょう"),
    fun("@touchX", "Sensing", "finger x", "ゆびの x"),
    fun("@touchY", "Sensing", "finger y", "ゆびの y"),
    fun("@screenLeft", "Sensing", "stage left", "ステージの ひだり"),
    fun("@screenRight", "Sensing", "stage right", "ステージの みぎ"),
    fun("@screenTop", "Sensing", "stage top", "ステージの うえ"),
    fun("@screenBottom", "Sensing", "stage bottom", "ステージの した"),
    fun("@characterLeft", "Sensing", "my left edge", "じぶんの ひだりはし"),
    fun("@characterRight", "Sensing", "my right edge", "じぶんの みぎはし"),
    fun("@characterTop", "Sensing", "my top edge", "じぶんの うえはし"),
    fun("@characterBottom", "Sensing", "my bottom edge", "じぶんの したはし"),
    var("$_barcode", "Sensing", "barcode", "バーコード"),
    var("$_capturedMovie", "Sensing", "taken video", "とった どうが"),
    var("$_pickedMovie", "Sensing", "chosen video", "えらんだ どうが"),
    var("$_capturedPhoto", "Sensing", "taken photo", "とった しゃしん"),
    var("$_pickedImage", "Sensing", "chosen picture", "えらんだ え"),
    var("$_downloadedFile", "Sensing", "received file", "もらった ファイル"),
    fun("@savedData", "Sensing", "saved {name}", "のこした {name}", name=txt("data1")),
    fun("@tiltAngle", "Sensing", "tilt direction", "かたむきの むき"),
    fun("@tiltScalar", "Sensing", "tilt amount", "かたむきの おおきさ"),
    fun("@battery", "Sensing", "battery", "でんち"),
    fun("@brightness", "Sensing", "screen brightness", "がめんの あかるさ"),
    act("@setBrightness", "Sensing", "set screen brightness to {level}", "がめんの あかるさを {level} に する",
        level=num("1")),
    act("@startAccelerometer", "Sensing", "start sensing tilt every {interval} seconds",
        "{interval} びょうごとに かたむきを しらべる", interval=num("0.1")),
    fun("@accelerationX", "Sensing", "tilt x", "かたむき x"),
    fun("@accelerationY", "Sensing", "tilt y", "かたむき y"),
    fun("@accelerationZ", "Sensing", "tilt z", "かたむき z"),
    fun("@orientation", "Sensing", "screen orientation", "がめんの むき"),
    act("@pressKey", "Sensing", "press key {key}", "{key} キーを おす", key=pick("key", "@keycode:Space")),
    fun("@cm2px", "Sensing", "{cm} cm in steps", "{cm} センチの ながさ", cm=num("1")),
    fun("@projectTitle", "Sensing", "project name", "プロジェクトの なまえ"),
    fun("@nickname", "Sensing", "my user name", "ユーザーの なまえ"),
    fun("@platform", "Sensing", "about this computer", "この コンピューターの こと"),
    fun("@skillLevel", "Sensing", "lesson level", "レッスンの レベル"),
    fun("@isSharedWork", "Sensing", "shared project?", "みんなの プロジェクト?"),
    act("@setFps", "Sensing", "set speed to {fps} frames a second", "1びょうに {fps} コマに する", fps=num("60")),
    fun("@fps", "Sensing", "frames a second", "1びょうの コマの かず"),
    fun("@callCounts", "Sensing", "times {name} ran", "{name} が うごいた かいすう", name=txt("")),
    act("@clearCallCounts", "Sensing", "forget the run counts", "うごいた かいすうを けす"),
    fun("@isScrapped", "Sensing", "project thrown away?", "プロジェクトを すてた?"),
    fun("@isEditing", "Sensing", "editing code?", "プログラムを つくっている?"),
    fun("@getTeacherMode", "Sensing", "user type", "ユーザーの しゅるい"),
    act("@tutorial", "Sensing", "start hints {kind}", "ヒント {kind} を はじめる", kind=txt("")),
    act("@registerProductByBarcode", "Sensing", "add product {barcode} named {name} price {price} {+}",
        "しょうひん {barcode} {name} ねだん {price} を とうろくする {+}", add="text", barcode=txt(""),
        name=txt(""), price=num("100")),
    fun("@findProductByBarcode", "Sensing", "product of barcode {barcode}", "バーコード {barcode} の しょうひん",
        barcode=txt("")),

    # ---- motion and looks values
    var("$x", "Motion", "x", "x"),
    var("$y", "Motion", "y", "y"),
    var("$z", "Motion", "z", "z"),
    var("$scale", "Motion", "size", "おおきさ"),
    var("$scaleX", "Motion", "width size", "よこの おおきさ"),
    var("$scaleY", "Motion", "height size", "たての おおきさ"),
    var("$alpha", "Motion", "see-through", "こさ"),

    # ---- new
    new("defineVariable", "make a variable", "へんすうを つくる"),
    new("defineAction", "make a block", "ブロックを つくる"),
    new("defineFunction", "make a value block", "あたいの ブロックを つくる"),

    # ---- pen
    act("@startPen", "Pen", "pen down", "ペンを おろす"),
    act("@stopPen", "Pen", "pen up", "ペンを あげる"),
    act("@stamp", "Pen", "stamp", "スタンプする"),
    act("@clearPen", "Pen", "erase all", "ぜんぶ けす"),
    act("@setPenSize", "Pen", "set pen size to {size}", "ペンの ふとさを {size} に する", size=num("1")),
    act("@setPenColor", "Pen", "set pen color to {color}", "ペンの いろを {color} に する",
        color=pick("color", "@color:ff0000")),
    act("@setPenAlpha", "Pen", "set pen see-through to {alpha}", "ペンの こさを {alpha} に する", alpha=num("255")),
    act("@shiftPenLeft", "Pen", "move pen left {n}", "ペンを ひだりに {n} ずらす", n=num("10")),
    act("@shiftPenRight", "Pen", "move pen right {n}", "ペンを みぎに {n} ずらす", n=num("10")),
    act("@shiftPenUp", "Pen", "move pen up {n}", "ペンを うえに {n} ずらす", n=num("10")),
    act("@shiftPenDown", "Pen", "move pen down {n}", "ペンを したに {n} ずらす", n=num("10")),
    act("@unshiftPen", "Pen", "put the pen back", "ペンを もとに もどす"),
    act("@setPenFontSize", "Pen", "set letter size to {size}", "かく もじの おおきさを {size} に する",
        size=num("24")),
    act("@drawText", "Pen", "write {text}", "{text} と かく", text=txt("Hello!", "こんにちは!")),
    act("@drawTextAt", "Pen", "write {text} at x {x} y {y} size {scale}", "x {x} y {y} に {text} を {scale} ばいで かく",
        text=txt("Hello!", "こんにちは!"), x=num("0"), y=num("0"), scale=num("1")),
    act("@setPenAnchorPoint", "Pen", "write from the {anchor}", "{anchor} から かく",
        anchor=sel("middle", *ANCHORS)),
    act("@setPenAlignment", "Pen", "line up letters {alignment}", "もじを {alignment} に そろえる",
        alignment=sel("center", ("left", "left", "ひだり"), ("center", "middle", "まんなか"), ("right", "right", "みぎ"))),
    act("@setPenZ", "Pen", "put drawing at layer {z}", "えを {z} ばんめに おく", z=num("0")),
    act("@bringPenToFront", "Pen", "bring drawing to the front", "えを いちばん まえに する"),

    # ---- music
    act("@setInstrument", "Music", "set instrument to {instrument}", "がっきを {instrument} に する",
        instrument=sel("01-piano", *INSTRUMENTS)),
    act("@playNoteAndWait", "Music", "play note {notes} for {beats} beats", "おと {notes} を {beats} はく ひく",
        notes=pick("note", "60"), beats=num("1")),
    act("@playNote", "Music", "start note {notes} for {beats} beats", "おと {notes} を {beats} はく ならしはじめる",
        notes=pick("note", "60"), beats=num("1")),
    act("@loadNote", "Music", "get note {notes} ready for {beats} beats", "おと {notes} {beats} はくを じゅんびする",
        notes=pick("note", "60"), beats=num("1")),
    act("@playDrumAndWait", "Music", "play drum {drum} at volume {volume} for {beats} beats",
        "ドラム {drum} を おおきさ {volume} で {beats} はく たたく", drum=sel("01-snare", *DRUMS), volume=num("100"),
        beats=num("1")),
    act("@playDrum", "Music", "hit drum {drum} at volume {volume}", "ドラム {drum} を おおきさ {volume} で たたく",
        drum=sel("01-snare", *DRUMS), volume=num("100")),
    act("@loadDrum", "Music", "get drum {drum} ready", "ドラム {drum} を じゅんびする", drum=sel("01-snare", *DRUMS)),
    act("@rest", "Music", "rest for {beats} beats", "{beats} はく やすむ", beats=num("1")),
    act("setTempo", "Music", "set tempo to {tempo}", "テンポを {tempo} に する", tempo=num("120"),
        body=[C("@setVariable", "$tempo", "$_tempo")]),
    fun("tempo", "Music", "tempo", "テンポ", body=[C("@return", "$tempo")]),
    act("@playSystemSoundEffect", "Music", "play sound effect {effect}", "こうかおん {effect} を ならす",
        effect=sel("se/put.m4a", *SOUND_EFFECTS)),
]
